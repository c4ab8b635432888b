/*
 * Registers the isotropic and anisotropic large-strain elasticities with Python. Both take the
 * same constructor arguments: two Python objects, a string and a Cijkl.
 */
#include "SWIG3D/frame/module.h"
#include "engine/property/elasticity/largestrain.h"

namespace zem {

ZEM_MODULE(largestrain_mod, m) {
  m.type<CIsoLargeStrainElasticity>()
      .derives<Elasticity, Property>()
      .init<PyRef, PyRef, std::string, const Cijkl&>()
      .destructor();
  m.type<CAnisoLargeStrainElasticity>()
      .derives<Elasticity, Property>()
      .init<PyRef, PyRef, std::string, const Cijkl&>()
      .destructor();
}

}  // namespace zem
