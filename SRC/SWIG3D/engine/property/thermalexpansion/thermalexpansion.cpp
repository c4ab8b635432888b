/*
 * Registers two thermal expansions with Python. The isotropic one takes two doubles, the
 * anisotropic one a SymTensor and a double.
 */
#include "engine/property/thermalexpansion/thermalexpansion.h"
#include "SWIG3D/engine/materialconversions.h"

namespace zem {

ZEM_MODULE(thermalexpansion_mod, m) {
  m.type<IsotropicThermalExpansion>().derives<Property>().init<PyRef, std::string, double, double>();
  m.type<AnisotropicThermalExpansion>()
      .derives<Property>()
      .init<PyRef, std::string, SymTensor, double>();
}

}  // namespace zem
