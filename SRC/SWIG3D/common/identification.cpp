/*
 * Lets Python make an IdentifiedObject, read its objectid and free it.
 */
#include "common/runtime/identification.h"

#include "SWIG3D/frame/module.h"

namespace zem {

ZEM_MODULE(identification_mod, m) {
  m.type<IdentifiedObject>()
      .init<>()
      .destructor()
      .def("objectid", &IdentifiedObject::objectid);
}

}  // namespace zem
