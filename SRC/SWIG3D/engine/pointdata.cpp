/*
 * Lets Python ask a PointData about its fields; no constructor is bound here.
 */
#include "SWIG3D/frame/module.h"
#include "engine/mesh/pointdata.h"

namespace zem {

ZEM_MODULE(pointdata_mod, m) {
  m.type<PointData>()
      .def("fieldSetID", &PointData::fieldSetID)
      .def("fieldDefCount", &PointData::fieldDefCount)
      .def("hasField", &PointData::hasField);
}

}  // namespace zem
