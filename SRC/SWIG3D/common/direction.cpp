/*
 * Binds directions in space. CDirection carries the common readers and the destructor, and the
 * derived kinds differ mainly in how they are made: from three components, from two angles, or
 * from nothing for the axes.
 */
#include "common/values/direction.h"

#include "SWIG3D/frame/module.h"

namespace zem {

ZEM_MODULE(direction_mod, m) {
  // The result of coord goes out as a PointerString, not by the default conversion.
  m.type<CDirection>()
      .destructor()
      .def("theta", &CDirection::theta)
      .def("phi", &CDirection::phi)
      .def("dot", &CDirection::dot)
      .def("unitVector", &CDirection::unitVector)
      .def("coord", &CDirection::coord, returns<PointerString>)
      .def("identifier", &CDirection::identifier);
  m.type<CUnitVectorDirection>()
      .derives<CDirection>()
      .init<double, double, double>()
      .def("x", &CUnitVectorDirection::x)
      .def("y", &CUnitVectorDirection::y)
      .def("z", &CUnitVectorDirection::z);
  m.type<CAngleDirection>().derives<CDirection>().init<double, double>();
  m.type<CDirectionX>("CDirectionX").derives<CDirection>().init<>();
  m.type<CDirectionY>("CDirectionY").derives<CDirection>().init<>();
  m.type<CDirectionZ>("CDirectionZ").derives<CDirection>().init<>();
}

}  // namespace zem
