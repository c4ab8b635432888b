#include "engine/property/pyroelectricity/pyroelectricity.h"
#include "SWIG3D/engine/materialconversions.h"

namespace zem {

ZEM_MODULE(pyroelectricity_mod, m) {
  // The mode is an EnumBase, such as "Constant stress".
  m.type<PyroElectricity>()
      .derives<Property>()
      .init<PyRef, std::string, double, double, double, double, std::string>(takes<7, EnumName>);
}

}  // namespace zem
