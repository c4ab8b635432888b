/*
 * Binds CEntireMeshSubProblem as a subproblem kind, built without arguments.
 */
#include "SWIG3D/engine/subproblemmembers.h"
#include "engine/subproblem/subproblemkinds.h"

namespace zem {

ZEM_MODULE(entiremeshsubproblem_mod, m) {
  subproblemKind<CEntireMeshSubProblem>(m).init<>().destructor();
}

}  // namespace zem
