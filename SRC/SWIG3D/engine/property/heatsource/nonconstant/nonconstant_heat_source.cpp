/*
 * Registers NonconstantHeatSource with Python without a constructor, and a test class derived from
 * it that has one.
 */
#include "SWIG3D/frame/module.h"
#include "engine/property/heatsource/nonconstantheatsource.h"

namespace zem {

ZEM_MODULE(nonconstant_heat_source_mod, m) {
  m.type<NonconstantHeatSource>().derives<Property>();
  m.type<TestNonconstantHeatSource>()
      .derives<NonconstantHeatSource, Property>()
      .init<PyRef, std::string, int>();
}

}  // namespace zem
