/*
 * Registers ColorProp with Python, made from a Python object, a string and a CColor.
 */
#include "engine/property/color/color.h"

#include "SWIG3D/frame/module.h"

namespace zem {

ZEM_MODULE(color_mod, m) {
  m.type<ColorProp>()
      .derives<Property>()
      .init<PyRef, std::string, CColor>()
      .def("color", [](const ColorProp& property) { return property.color(); });
}

}  // namespace zem
