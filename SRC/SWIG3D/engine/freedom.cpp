/*
 * Gives Python a degree of freedom's index and value, and a way to increment it.
 */
#include "SWIG3D/frame/module.h"
#include "engine/mesh/femesh.h"

namespace zem {

ZEM_MODULE(freedom_mod, m) {
  m.type<DegreeOfFreedom>()
      .def("dofindex", &DegreeOfFreedom::dofindex)
      .def("value", &DegreeOfFreedom::value)
      .def("increment", &DegreeOfFreedom::increment);
}

}  // namespace zem
