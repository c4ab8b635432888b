/*
 * Registers Elasticity with Python; cijkl takes mesh, element and position separately and braces
 * them into the method's single argument.
 */
#include "engine/property/elasticity/elasticity.h"
#include "SWIG3D/frame/module.h"

namespace zem {

ZEM_MODULE(elasticity_mod, m) {
  m.type<Elasticity>().derives<Property>().def("cijkl", [](const Elasticity& self, const FEMesh& mesh, const Element& element, const MasterPosition& point) {
    return self.cijkl({mesh, element, point});
  });
}

}  // namespace zem
