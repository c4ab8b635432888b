/*
 * Gives Python a Gauss point's coordinates, master coordinates and weight, and lets it delete the
 * point.
 */
#include "SWIG3D/frame/module.h"
#include "engine/mesh/gausspoint.h"

namespace zem {

ZEM_MODULE(gausspoint_mod, m) {
  m.type<GaussPoint>()
      .derives<Position, MasterPosition>()
      .destructor()
      .def("coord", &GaussPoint::coord)
      .def("mastercoord", &GaussPoint::mastercoord)
      .def("weight", &GaussPoint::weight);
}

}  // namespace zem
