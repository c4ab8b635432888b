/*
 * Binds a clipping plane, made from a direction and an offset, with switches to enable and to flip
 * it. `clone` returns by value, so Python gets a plane made by the copy constructor.
 */
#include "common/values/clip.h"

#include "SWIG3D/frame/module.h"

namespace zem {

ZEM_MODULE(clip_mod, m) {
  m.type<ClippingPlane>()
      .init<const CDirection&, double>()
      .destructor()
      .def("__eq__", &ClippingPlane::operator==)
      .def("clone", [](const ClippingPlane& plane) { return plane; })
      .def("normal", &ClippingPlane::normal, returns<Face>)
      .def("offset", &ClippingPlane::offset)
      .def("enabled", &ClippingPlane::enabled)
      .def("enable", &ClippingPlane::enable)
      .def("disable", &ClippingPlane::disable)
      .def("flipped", &ClippingPlane::flipped)
      .def("flip", &ClippingPlane::flip)
      .def("unflip", &ClippingPlane::unflip);
}

}  // namespace zem
