/*
 * Gives Python the kinds of Angle2Color. The base has no constructor here, so Python makes only
 * the four derived kinds, without arguments.
 */
#include "engine/IO/angle2color.h"

#include "SWIG3D/frame/module.h"

namespace zem {

ZEM_MODULE(angle2color_mod, m) {
  m.type<Angle2Color>();
  m.type<Bunge2RGB>().derives<Angle2Color>().init<>();
  m.type<Euler2RGB>().derives<Angle2Color>().init<>();
  m.type<Euler2HSV>().derives<Angle2Color>().init<>();
  m.type<Axis2HSV>().derives<Angle2Color>().init<>();
}

}  // namespace zem
