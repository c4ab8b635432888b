/*
 * Registers MassDensityProp with Python, made with a single double as its parameter.
 */
#include "engine/property/massdensity/massdensity.h"
#include "SWIG3D/frame/module.h"

namespace zem {

ZEM_MODULE(massdensity_mod, m) {
  m.type<MassDensityProp>().derives<Property>().init<PyRef, std::string, double>();
}

}  // namespace zem
