/*
 * Registers ForceDensity with Python, made from three doubles after the Python object and string,
 * with a getter for each direction.
 */
#include "engine/property/forcedensity/forcedensity.h"
#include "SWIG3D/frame/module.h"

namespace zem {

ZEM_MODULE(forcedensity_mod, m) {
  m.type<ForceDensity>()
      .derives<Property>()
      .init<PyRef, std::string, double, double, double>()
      .def("fdensity_x", &ForceDensity::fdensity_x)
      .def("fdensity_y", &ForceDensity::fdensity_y)
      .def("fdensity_z", &ForceDensity::fdensity_z);
}

}  // namespace zem
