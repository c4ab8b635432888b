/*
 * Registers the nonlinear heat conductivities with Python: a NoDeriv class, one derived from it,
 * and a test class below each. Just the test classes have constructors bound.
 */
#include "SWIG3D/frame/module.h"
#include "engine/property/heatconductivity/nonlinearheatconductivity.h"

namespace zem {

ZEM_MODULE(nonlinear_heat_conductivity_mod, m) {
  using NoDeriv = NonlinearHeatConductivityNoDeriv;
  m.type<NoDeriv>().derives<Property>();
  m.type<NonlinearHeatConductivity>().derives<NoDeriv, Property>();
  m.type<TestNonlinearHeatConductivityNoDeriv>().derives<NoDeriv, Property>().init<PyRef, std::string, int>();
  m.type<TestNonlinearHeatConductivity>().derives<NonlinearHeatConductivity, NoDeriv, Property>().init<PyRef, std::string, int>();
}

}  // namespace zem
