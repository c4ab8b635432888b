#include "SWIG3D/frame/module.h"
#include "engine/property/forcedensity/nonconstantforcedensity.h"

namespace zem {

// The test class is not a NonconstantForceDensity to Python.
ZEM_MODULE(nonconstant_force_density_mod, m) {
  m.type<NonconstantForceDensity>().derives<Property>();
  m.type<TestNonconstantForceDensity>().derives<Property>().init<PyRef, std::string, int>();
}

}  // namespace zem
