/*
 * Lets Python count the pixel attributes, fetch a registration and read its name.
 */
#include "common/voxels/pixelattribute.h"

#include "SWIG3D/frame/module.h"

namespace zem {

ZEM_MODULE(pixelattribute_mod, m) {
  m.type<PxlAttributeRegistration>().def("name", &PxlAttributeRegistration::name);

  m.def("nAttributes", nAttributes);
  m.def("getRegistration", getRegistration, returns<Face>);
}

}  // namespace zem
