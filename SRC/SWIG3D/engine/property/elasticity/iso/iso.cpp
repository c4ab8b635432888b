/*
 * Registers CIsoElasticityProp with Python as an Elasticity that is made from a Cijkl.
 */
#include "SWIG3D/frame/module.h"
#include "engine/property/elasticity/elasticity.h"

namespace zem {

ZEM_MODULE(iso_mod, m) {
  m.type<CIsoElasticityProp>()
      .derives<Elasticity, Property>()
      .init<PyRef, PyRef, std::string, const Cijkl&>()
      .destructor();
}

}  // namespace zem
