/*
 * Gives Python the geometric strain at one master-space point of a mesh element, and binds the
 * matching property output initializer.
 */
#include "engine/material/cstrain.h"
#include "SWIG3D/frame/module.h"
#include "engine/IO/propertyoutput.h"
#include "engine/tensors/symmmatrix.h"

namespace zem {

// The result is a SymmMatrix3 returned by value; green is passed on unchanged.
static SymmMatrix3 strainAt(const FEMesh& mesh, const Element& element, const MasterPosition& point, bool green) {
  return SymmMatrix3(findGeometricStrain({mesh, element, point}, green));
}

ZEM_MODULE(cstrain_mod, m) {
  m.type<POInitGeometricStrain>().derives<PropertyOutputInit>().init<>();
  m.def("findGeometricStrain", strainAt, returns<Face>);
}

}  // namespace zem
