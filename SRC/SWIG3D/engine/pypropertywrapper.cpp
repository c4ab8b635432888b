/*
 * Registers the flux and equation property wrappers with Python, and the element data that holds a
 * Python object.
 */
#include "engine/material/pypropertywrapper.h"
#include "SWIG3D/frame/module.h"

namespace zem {

// Both wrappers share one constructor signature and differ in Kind, their nearest base.
template <class Wrapper, class Kind>
static void wrapper(Module& m) {
  m.type<Wrapper>()
      .template derives<Kind, PhysicalProperty, Property>()
      .template init<PyRef, PyRef, std::string>()
      .destructor();
}

ZEM_MODULE(pypropertywrapper_mod, m) {
  wrapper<PyFluxProperty, FluxProperty>(m);
  wrapper<PyEqnProperty, EqnProperty>(m);
  m.type<PyPropertyElementData>()
      .derives<ElementData>()
      .init<std::string, PyRef>()
      .def("data", &PyPropertyElementData::data);
}

}  // namespace zem
