/*
 * Registers CPixelGroupSubProblem with Python as a subproblem kind made from a string.
 */
#include "SWIG3D/engine/subproblemmembers.h"
#include "engine/subproblem/subproblemkinds.h"

namespace zem {

ZEM_MODULE(pixelgroupsubproblem_mod, m) {
  subproblemKind<CPixelGroupSubProblem>(m).init<std::string>().destructor();
}

}  // namespace zem
