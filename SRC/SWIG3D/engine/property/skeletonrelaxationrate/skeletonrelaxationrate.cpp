/*
 * Registers SkeletonRelaxationRate with Python, made from two doubles after the Python object and
 * string, with getters gamma and alpha.
 */
#include "engine/property/skeletonrelaxationrate/skeletonrelaxationrate.h"
#include "SWIG3D/engine/materialconversions.h"

namespace zem {

ZEM_MODULE(skeletonrelaxationrate_mod, m) {
  m.type<SkeletonRelaxationRate>()
      .derives<Property>()
      .init<PyRef, std::string, double, double>()
      .def("gamma", &SkeletonRelaxationRate::gamma)
      .def("alpha", &SkeletonRelaxationRate::alpha);
}

}  // namespace zem
