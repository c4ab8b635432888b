/*
 * Registers a charge density and two dielectric permittivities with Python. The isotropic
 * permittivity takes a double, the anisotropic one a SymTensor.
 */
#include "engine/property/permittivity/permittivity.h"
#include "SWIG3D/engine/materialconversions.h"

namespace zem {

ZEM_MODULE(permittivity_mod, m) {
  m.type<ChargeDensity>()
      .derives<Property>()
      .init<PyRef, std::string, double>()
      .def("rho", &ChargeDensity::rho);
  m.type<IsoDielectricPermittivity>().derives<Property>().init<PyRef, std::string, double>();
  m.type<AnisoDielectricPermittivity>().derives<Property>().init<PyRef, std::string, SymTensor>();
}

}  // namespace zem
