/*
 * Binds the ways to write an orientation as kinds of one base, COrientation. The base carries the
 * conversions, so an orientation made in one form can be read in the others, and each kind adds
 * its constructor and the readers of its own numbers.
 */
#include "common/values/corientation.h"

#include "SWIG3D/frame/module.h"

namespace zem {

// The destructor is declared here for each kind; the caller chains the rest.
template <class Kind>
static Class<Kind> kind(Module& m) {
  return m.type<Kind>().template derives<COrientation>().destructor();
}

ZEM_MODULE(corientation_mod, m) {
  // Equality compares the abg forms of both sides, so orientations of different kinds can be
  // equal. No tolerance is added here, so rounding in a conversion to abg can make two nearly
  // identical orientations differ.
  m.type<COrientation>()
      .destructor()
      .def("abg", &COrientation::abg)
      .def("bunge", &COrientation::bunge)
      .def("quaternion", &COrientation::quaternion)
      .def("X", &COrientation::X)
      .def("XYZ", &COrientation::XYZ)
      .def("axis", &COrientation::axis)
      .def("rodrigues", &COrientation::rodrigues)
      .def("__eq__", [](COrientation& a, COrientation& b) { return a.abg() == b.abg(); })
      .def("__ne__", [](COrientation& a, COrientation& b) { return a.abg() != b.abg(); });
  kind<COrientABG>(m)
      .init<double, double, double>()
      .def("alpha", &COrientABG::alpha)
      .def("beta", &COrientABG::beta)
      .def("gamma", &COrientABG::gamma)
      .def("__neg__", &COrientABG::operator-);
  kind<COrientBunge>(m)
      .init<double, double, double>()
      .def("phi1", &COrientBunge::phi1)
      .def("theta", &COrientBunge::theta)
      .def("phi2", &COrientBunge::phi2);
  // This kind and COrientAxis take four numbers; the others take three.
  kind<COrientQuaternion>(m)
      .init<double, double, double, double>()
      .def("e0", &COrientQuaternion::e0)
      .def("e1", &COrientQuaternion::e1)
      .def("e2", &COrientQuaternion::e2)
      .def("e3", &COrientQuaternion::e3);
  kind<COrientX>(m)
      .init<double, double, double>()
      .def("phi", &COrientX::phi)
      .def("theta", &COrientX::theta)
      .def("psi", &COrientX::psi);
  kind<COrientXYZ>(m)
      .init<double, double, double>()
      .def("phi", &COrientXYZ::phi)
      .def("theta", &COrientXYZ::theta)
      .def("psi", &COrientXYZ::psi);
  kind<COrientAxis>(m)
      .init<double, double, double, double>()
      .def("angle", &COrientAxis::angle)
      .def("x", &COrientAxis::x)
      .def("y", &COrientAxis::y)
      .def("z", &COrientAxis::z);
  kind<COrientRodrigues>(m)
      .init<double, double, double>()
      .def("r1", &COrientRodrigues::r1)
      .def("r2", &COrientRodrigues::r2)
      .def("r3", &COrientRodrigues::r3);
}

}  // namespace zem
