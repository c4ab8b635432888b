/*
 * Lets Python build the IC preconditioner from a sparse matrix and call its lower, upper and
 * unfactored methods.
 */
#include "engine/linalg/icpre.h"

#include "SWIG3D/frame/module.h"

namespace zem {

ZEM_MODULE(icpre_mod, m) {
  m.type<ICPreconditionerCore>()
      .derives<PreconditionerBase>()
      .init<const SparseMat&>()
      .def("lower", &ICPreconditionerCore::lower)
      .def("upper", &ICPreconditionerCore::upper)
      .def("unfactored", &ICPreconditionerCore::unfactored);
}

}  // namespace zem
