/*
 * Binds two geometric values for Python: a box made from two points, with its limits, extents and
 * corners, and an oriented plane.
 */
#include "common/values/geometry.h"

#include "SWIG3D/frame/module.h"

namespace zem {

ZEM_MODULE(geometry_mod, m) {
  using Box = CRectangularPrism;
  m.type<Box>()
      .init<Coord3D, Coord3D>()
      .def("xmin", &Box::xmin)
      .def("xmax", &Box::xmax)
      .def("ymin", &Box::ymin)
      .def("ymax", &Box::ymax)
      .def("zmin", &Box::zmin)
      .def("zmax", &Box::zmax)
      .def("width", &Box::width)
      .def("height", &Box::height)
      .def("depth", &Box::depth)
      .def("center", &Box::center)
      .def("lowerleftback", &Box::lowerleftback)
      .def("upperrightfront", &Box::upperrightfront)
      .def("expand", &Box::expand)
      .def("swallowPrism", &Box::swallowPrism);

  // Made from a point type and a double, read back as getNormal and getOffset; reversed is bound
  // as a plain method and takes no arguments.
  m.type<COrientedPlane>()
      .init<Coord3D, double>()
      .def("getNormal", &COrientedPlane::getNormal)
      .def("getOffset", &COrientedPlane::getOffset)
      .def("reversed", &COrientedPlane::reversed);
}

}  // namespace zem
