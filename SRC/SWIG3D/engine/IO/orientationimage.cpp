/*
 * Lets Python build an OrientationImage from a microstructure, an Angle2Color and two colours.
 */
#include "engine/IO/orientationimage.h"

#include "SWIG3D/frame/module.h"

namespace zem {

ZEM_MODULE(orientationimage_mod, m) {
  m.type<OrientationImage>().init<const CMicrostructure&, const Angle2Color&, CColor, CColor>();
}

}  // namespace zem
