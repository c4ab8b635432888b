/*
 * Registers the nonlinear force densities with Python: a NoDeriv class, one derived from it, and a
 * test class below each. Just the test classes have constructors bound.
 */
#include "SWIG3D/frame/module.h"
#include "engine/property/forcedensity/nonlinearforcedensity.h"

namespace zem {

ZEM_MODULE(nonlinear_force_density_mod, m) {
  using NoDeriv = NonlinearForceDensityNoDeriv;
  m.type<NoDeriv>().derives<Property>();
  m.type<NonlinearForceDensity>().derives<NoDeriv, Property>();
  m.type<TestNonlinearForceDensityNoDeriv>()
      .derives<NoDeriv, Property>()
      .init<PyRef, std::string, int>();
  m.type<TestNonlinearForceDensity>()
      .derives<NonlinearForceDensity, NoDeriv, Property>()
      .init<PyRef, std::string, int>();
}

}  // namespace zem
