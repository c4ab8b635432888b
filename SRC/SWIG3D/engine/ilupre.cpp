/*
 * Lets Python build the ILU preconditioner from a sparse matrix, delete it, and call its lower,
 * upper and unfactored methods.
 */
#include "engine/linalg/ilupre.h"

#include "SWIG3D/frame/module.h"

namespace zem {

ZEM_MODULE(ilupre_mod, m) {
  m.type<ILUPreconditionerCore>()
      .derives<PreconditionerBase>()
      .init<const SparseMat&>()
      .destructor()
      .def("lower", &ILUPreconditionerCore::lower)
      .def("upper", &ILUPreconditionerCore::upper)
      .def("unfactored", &ILUPreconditionerCore::unfactored);
}

}  // namespace zem
