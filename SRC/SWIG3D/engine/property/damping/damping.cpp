/*
 * Registers IsotropicDampingProp with Python, made with a single double as its parameter.
 */
#include "engine/property/damping/damping.h"
#include "SWIG3D/frame/module.h"

namespace zem {

ZEM_MODULE(damping_mod, m) {
  m.type<IsotropicDampingProp>().derives<Property>().init<PyRef, std::string, double>();
}

}  // namespace zem
