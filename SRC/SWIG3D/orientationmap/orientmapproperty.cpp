/*
 * Binds OrientationMapProp as a Property, constructed from a Python object and a string.
 */
#include "orientationmap/orientmapproperty.h"

#include "SWIG3D/frame/module.h"

namespace zem {

ZEM_MODULE(orientmapproperty_mod, m) {
  m.type<OrientationMapProp>().derives<Property>().init<PyRef, std::string>();
}

}  // namespace zem
