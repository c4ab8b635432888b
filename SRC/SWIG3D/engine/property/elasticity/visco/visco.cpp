/*
 * Registers ViscoElasticityProp with Python; IsotropicConstants makes its third argument, a Cijkl,
 * from c11 and c12.
 */
#include "SWIG3D/engine/property/elasticity/isotropicconstants.h"
#include "engine/property/elasticity/viscoelasticity.h"

namespace zem {

ZEM_MODULE(visco_mod, m) {
  m.type<ViscoElasticityProp>()
      .derives<Property>()
      .init<PyRef, std::string, const Cijkl&>(takes<3, IsotropicConstants>)
      .destructor();
}

}  // namespace zem
