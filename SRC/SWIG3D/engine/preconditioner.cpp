#include "SWIG3D/frame/module.h"
#include "engine/linalg/preconditionerfactory.h"

namespace zem {

ZEM_MODULE(preconditioner_mod, m) {
  m.type<Preconditioner>()
      .destructor()
      .def("create_preconditioner", &Preconditioner::create_preconditioner, returns<Face>);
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
