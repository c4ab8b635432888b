/*
 * Registers two heat conductivities with Python: the isotropic one takes a double, the anisotropic
 * one a SymTensor.
 */
#include "engine/property/heatconductivity/heatconductivity.h"
#include "SWIG3D/engine/materialconversions.h"

namespace zem {

ZEM_MODULE(heatconductivity_mod, m) {
  m.type<IsoHeatConductivity>().derives<Property>().init<PyRef, std::string, double>();
  m.type<AnisoHeatConductivity>().derives<Property>().init<PyRef, std::string, SymTensor>();
}

}  // namespace zem
