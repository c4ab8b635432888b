/*
 * Binds the integer and the floating-point 3D point through one template, then adds the vector
 * functions for doubles.
 */
#include "common/values/coord.h"

#include "SWIG3D/frame/module.h"

namespace zem {

/// What the points of doubles and of ints have alike.
template <class P>
static Class<P> pointType(Module& m, const char* getitem) {
  using Scalar = typename P::Scalar;
  // The factor has the point's own scalar type, so an ICoord3D is scaled by an int. Multiplication
  // commutes, hence one lambda serves both operand orders.
  const auto scaled = [](const P& p, Scalar factor) { return p * factor; };
  return m.type<P>()
      .template init<Scalar, Scalar, Scalar>()
      .def("clone", [](const P& p) { return p; }, returns<PointerString>)
      .def("__len__", [](const P*) { return 3; }, nullable<1>)
      .def(getitem, [](const P& p, int i) { return p[itemIndex(i, 3)]; })
      .def("__neg__", [](const P& p) { return -p; })
      .def("__mul__", scaled)
      .def("__rmul__", scaled);
}

ZEM_MODULE(coord_mod, m) {
  pointType<ICoord3D>(m, "__getitem__");
  // Here the reader is registered as plain getitem, unlike the integer point's __getitem__.
  pointType<Coord3D>(m, "getitem")
      .destructor()
      .def("__add__", [](const Coord3D& a, const Coord3D& b) { return a + b; })
      .def("__sub__", [](const Coord3D& a, const Coord3D& b) { return a - b; });

  m.def("norm2", norm2<double>);
  m.def("cross", cross<double>);
  m.def("dot", dot<double>);
}

}  // namespace zem
