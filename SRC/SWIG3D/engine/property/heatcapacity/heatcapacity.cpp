/*
 * Registers HeatCapacityProp with Python, made with a single double as its parameter.
 */
#include "engine/property/heatcapacity/heatcapacity.h"
#include "SWIG3D/frame/module.h"

namespace zem {

ZEM_MODULE(heatcapacity_mod, m) {
  m.type<HeatCapacityProp>().derives<Property>().init<PyRef, std::string, double>();
}

}  // namespace zem
