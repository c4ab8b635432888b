/*
 * Registers two stress-free strains with Python: the isotropic one takes a double, the anisotropic
 * one a SymTensor.
 */
#include "engine/property/stressfreestrain/stressfreestrain.h"
#include "SWIG3D/engine/materialconversions.h"

namespace zem {

ZEM_MODULE(stressfreestrain_mod, m) {
  m.type<IsotropicStressFreeStrain>().derives<Property>().init<PyRef, std::string, double>();
  m.type<AnisotropicStressFreeStrain>().derives<Property>().init<PyRef, std::string, SymTensor>();
}

}  // namespace zem
