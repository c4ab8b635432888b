/*
 * Publishes points in master coordinates to Python, with arithmetic, access by component and two
 * module functions for one and two dimensions.
 */
#include "engine/elements/mastercoord.h"

#include "SWIG3D/frame/module.h"

namespace zem {

ZEM_MODULE(mastercoord_mod, m) {
  m.type<MasterPosition>().def("mastercoord", &MasterPosition::mastercoord);
  // Both __mul__ and __rmul__ use the same operator, so a factor may stand on either side.
  // itemIndex is told the length 3, so p[2] is the last component.
  m.type<MasterCoord>()
      .derives<MasterPosition>()
      .init<double, double, double>()
      .destructor()
      .def("__add__", &MasterCoord::operator+)
      .def("__sub__", &MasterCoord::operator-)
      .def("__mul__", &MasterCoord::operator*)
      .def("__rmul__", &MasterCoord::operator*)
      .def("__div__", &MasterCoord::operator/)
      .def("__getitem__", [](const MasterCoord& p, int i) { return p[itemIndex(i, 3)]; });

  m.def("masterCoord1D", masterCoord1D);
  m.def("masterCoord2D", masterCoord2D);
}

}  // namespace zem
