/*
 * Lets Python make a subproblem from a Material, on top of what subproblemKind declares.
 */
#include "SWIG3D/engine/materialconversions.h"
#include "SWIG3D/engine/subproblemmembers.h"
#include "engine/subproblem/subproblemkinds.h"

namespace zem {

ZEM_MODULE(materialsubproblem_mod, m) {
  subproblemKind<CMaterialSubProblem>(m).init<const Material&>();
}

}  // namespace zem
