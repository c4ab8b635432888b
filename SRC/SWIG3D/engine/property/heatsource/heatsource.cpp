/*
 * Registers HeatSourceProp with Python, made with a single double as its parameter.
 */
#include "engine/property/heatsource/heatsource.h"
#include "SWIG3D/frame/module.h"

namespace zem {

ZEM_MODULE(heatsource_mod, m) {
  m.type<HeatSourceProp>().derives<Property>().init<PyRef, std::string, double>();
}

}  // namespace zem
