/*
 * Gives Python the canvas that answers the mouse, as a kind of GhostZEMCanvas, so that its pointer
 * also serves where that type is wanted. The constructor's flag arrives as an int: 0 is false, any
 * other value true.
 */
#include "common/IO/GUI/zemcanvas3d.h"

#include "SWIG3D/frame/module.h"

namespace zem {

ZEM_MODULE(zemcanvas3d_mod, m) {
  m.type<ZEMCanvas3D>()
      .derives<GhostZEMCanvas>()
      .def("mouse_dolly", &ZEMCanvas3D::mouse_dolly)
      .def("mouse_track", &ZEMCanvas3D::mouse_track)
      .def("mouse_tumble", &ZEMCanvas3D::mouse_tumble)
      .def("show", &ZEMCanvas3D::show)
      .def("set_mouse_callback", &ZEMCanvas3D::set_mouse_callback, takes<2, Callable>)
      .def("widget", &ZEMCanvas3D::widget)
      .destructor()
      .factory([](int fixCanvasScale) { return std::make_unique<ZEMCanvas3D>(fixCanvasScale != 0); });
}

}  // namespace zem
