#include "SWIG3D/frame/module.h"
#include "engine/modifiers/rationalize/rationalizer.h"
#include "engine/modifiers/skelmodcriterion.h"
#include "engine/modifiers/skelmodtargets.h"

namespace zem {

// A rationalizer changes the skeleton that it is given: the application gives it a complete copy.
ZEM_MODULE(crationalizers_mod, m) {
  m.type<Rationalizer>()
      .freedByShadow()
      .def("get_num_rationalized", &Rationalizer::get_num_rationalized)
      .def("rationalizeAll", &Rationalizer::rationalizeAll)
      .def("findAndRationalize", &Rationalizer::findAndRationalize);
  m.type<RemoveBadTetrahedra>().derives<Rationalizer>().init<double, double>();
}

}  // namespace zem
