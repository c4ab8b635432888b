/*
 * Registers the nonlinear heat sources with Python: a NoDeriv class, one derived from it, and a
 * test class below each. Just the test classes have constructors bound.
 */
#include "SWIG3D/frame/module.h"
#include "engine/property/heatsource/nonlinearheatsource.h"

namespace zem {

ZEM_MODULE(nonlinear_heat_source_mod, m) {
  using NoDeriv = NonlinearHeatSourceNoDeriv;
  m.type<NoDeriv>().derives<Property>();
  m.type<NonlinearHeatSource>().derives<NoDeriv, Property>();
  m.type<TestNonlinearHeatSourceNoDeriv>()
      .derives<NoDeriv, Property>()
      .init<PyRef, std::string, int>();
  m.type<TestNonlinearHeatSource>()
      .derives<NonlinearHeatSource, NoDeriv, Property>()
      .init<PyRef, std::string, int>();
}

}  // namespace zem
