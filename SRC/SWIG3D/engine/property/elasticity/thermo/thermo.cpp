/*
 * Registers ThermoElasticityProp with Python; IsotropicConstants makes its third argument, a
 * Cijkl, from c11 and c12.
 */
#include "SWIG3D/engine/property/elasticity/isotropicconstants.h"
#include "engine/property/elasticity/elasticity.h"

namespace zem {

ZEM_MODULE(thermo_mod, m) {
  m.type<ThermoElasticityProp>()
      .derives<Elasticity, Property>()
      .init<PyRef, std::string, const Cijkl&, double, double>(takes<3, IsotropicConstants>);
}

}  // namespace zem
