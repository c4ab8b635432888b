/*
 * Binds a view, which holds a camera's placement, the size of the picture and a set of clip
 * planes. The placement and size are plain members, while the planes and the switches that invert
 * or suppress clipping go through methods. No call here takes a scene lock, as a view is bound
 * with Class, not SceneClass.
 */
#include "common/IO/view.h"

#include "SWIG3D/frame/module.h"

namespace zem {

ZEM_MODULE(view_mod, m) {
  // The first three arguments share a type, as do the last two, so the compiler cannot catch a
  // swap.
  m.type<View>()
      .init<Coord3D, Coord3D, Coord3D, double, int, int>()
      .destructor()
      .def("clone", &View::clone)
      .def("equiv", &View::equiv)
      .def("nClipPlanes", &View::nClipPlanes)
      .def("getClipPlane", &View::getClipPlane)
      .def("addClipPlane", &View::addClipPlane)
      .def("replaceClipPlane", &View::replaceClipPlane)
      .def("removeClipPlane", &View::removeClipPlane)
      .def("enableClipPlane", &View::enableClipPlane)
      .def("disableClipPlane", &View::disableClipPlane)
      .def("enabledClipPlane", &View::enabledClipPlane)
      .def("flipClipPlane", &View::flipClipPlane)
      .def("unflipClipPlane", &View::unflipClipPlane)
      .def("invertClipOn", &View::invertClipOn)
      .def("invertClipOff", &View::invertClipOff)
      .def("invertedClip", &View::invertedClip)
      .def("suppressClipOn", &View::suppressClipOn)
      .def("suppressClipOff", &View::suppressClipOff)
      .def("suppressedClip", &View::suppressedClip)
      .member("size_x", &View::size_x)
      .member("size_y", &View::size_y)
      .member("pos", &View::pos)
      .member("focal", &View::focal)
      .member("up", &View::up)
      .member("angle", &View::angle);
}

}  // namespace zem
