/*
 * Binds DoF maps to Python, with functions to compose and concatenate them. inject writes into the
 * vector y that the caller supplies, while extract returns its result.
 */
#include "engine/linalg/dofmap.h"

#include "SWIG3D/frame/module.h"

namespace zem {

ZEM_MODULE(dofmap_mod, m) {
  m.def("compose", compose);
  m.def("concat", [](const DoFMap& a, const DoFMap& b) { return concat(a, b); });
  m.type<DoFMap>()
      .init<>()
      .destructor()
      .repr()
      .def("domain", &DoFMap::domain)
      .def("range", &DoFMap::range)
      .def("inject", [](const DoFMap& map, const DoubleVec& x, DoubleVec& y) { map.inject(x, y); })
      .def("extract", [](const DoFMap& map, const DoubleVec& x) { return map.extract(x); });
}

}  // namespace zem
