/*
 * Binds colours in two ways: functions that take a CColor, and methods of the gray and HSV types,
 * which act on the object that Python holds.
 */
#include "common/values/ccolor.h"

#include "SWIG3D/frame/module.h"

namespace zem {

ZEM_MODULE(ccolor_mod, m) {
  // These take the application layer's colours, so a setter changes only its own temporary.
  m.def("CColor_getRed", [](const CColor& color) { return color.getRed(); });
  m.def("CColor_getGreen", [](const CColor& color) { return color.getGreen(); });
  m.def("CColor_getBlue", [](const CColor& color) { return color.getBlue(); });
  m.def("CColor_getAlpha", [](const CColor& color) { return color.getAlpha(); });
  m.def("CColor_getGray", [](const CColor& color) { return color.getGray(); });
  m.def("CColor_getHue", [](const CColor& color) { return color.getHue(); });
  m.def("CColor_getSaturation", [](const CColor& color) { return color.getSaturation(); });
  m.def("CColor_getValue", [](const CColor& color) { return color.getValue(); });
  // Taken by value, as the const reference that the getters use would not allow a set. Nothing is
  // returned, so the caller's colour stays as it was.
  m.def("CColor_setRed", [](CColor color, double x) { color.setRed(x); });
  m.def("CColor_setGreen", [](CColor color, double x) { color.setGreen(x); });
  m.def("CColor_setBlue", [](CColor color, double x) { color.setBlue(x); });
  m.def("CColor_setAlpha", [](CColor color, double x) { color.setAlpha(x); });

  // Unlike the setters above, these are bound as methods, so the change stays in the object they
  // are called on.
  m.type<CGrayColor>().def("setGray", &CGrayColor::setGray);
  m.type<CHSVColor>()
      .def("setHue", &CHSVColor::setHue)
      .def("setSaturation", &CHSVColor::setSaturation)
      .def("setValue", &CHSVColor::setValue);
}

}  // namespace zem
