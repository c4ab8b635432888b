/*
 * Publishes the fluxes to Python: module functions count them and find one by index, and Flux
 * carries the methods that both concrete kinds share.
 */
#include "engine/physics/flux.h"

#include "SWIG3D/frame/module.h"

namespace zem {

ZEM_MODULE(flux_mod, m) {
  m.def("countFluxes", Flux::count);
  m.def("getFluxByIndex", Flux::byIndex, returns<Face>);
  // Has no constructor entry; the two kinds below are made from a string.
  m.type<Flux>()
      .def("name", &Flux::name)
      .def("objectid", &Flux::objectid)
      .def("ndof", &Flux::ndof)
      .def("divergence_dim", &Flux::divergence_dim)
      .def("componenttype", &Flux::componenttype)
      .def("iterator", &Flux::iterator)
      .def("iterator_all", &Flux::iterator_all)
      .def("divergence_iterator", &Flux::divergence_iterator)
      .def("newOutputValue", &Flux::newOutputValue);
  m.type<VectorFlux>().derives<Flux>().init<std::string>();
  m.type<SymmetricTensorFlux>().derives<Flux>().init<std::string>();
}

}  // namespace zem
