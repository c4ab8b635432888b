/*
 * Registers the preconditioner factories with Python, and the solving classes whose base offers
 * solve and trans_solve. A factory's create_preconditioner goes through create, which decides
 * whether a missing matrix is acceptable.
 */
#include "SWIG3D/frame/module.h"
#include "engine/linalg/preconditionerfactory.h"

namespace zem {

/// Only the UnPreconditioner does without a matrix.
static auto create(const Preconditioner& factory, const SparseMat* A) {
  // The factory's dynamic type decides, so None for a JacobiPreconditioner raises the type error
  // before A is used.
  if (!A && !dynamic_cast<const UnPreconditioner*>(&factory)) {
    throwTypeError("Type error in argument 2 of Preconditioner_create_preconditioner. "
                   "Expected _SparseMat_p.");
  }
  // Both arms give a temporary matrix: a copy of *A, or a default-constructed one for null.
  return factory.create_preconditioner(A ? *A : SparseMat());
}

ZEM_MODULE(preconditioner_mod, m) {
  m.type<Preconditioner>()
      .destructor()
      .def("create_preconditioner", create, nullable<2>, returns<Face>);
  m.type<UnPreconditioner>().derives<Preconditioner>().init<>().destructor();
  m.type<JacobiPreconditioner>().derives<Preconditioner>().init<>().destructor();
  m.type<ICPreconditioner>().derives<Preconditioner>().init<>().destructor();
  m.type<ILUPreconditioner>().derives<Preconditioner>().init<>().destructor();

  m.type<PreconditionerBase>()
      .destructor()
      .def("solve", &PreconditionerBase::solve)
      .def("trans_solve", &PreconditionerBase::trans_solve);
  m.type<UnconditionerCore>().derives<PreconditionerBase>().init<>().destructor();
}

}  // namespace zem
