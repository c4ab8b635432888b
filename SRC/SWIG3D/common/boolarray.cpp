/*
 * Binds an array of bools that scripts can read, change, copy and free. It has no constructor
 * here, so arrays come from other calls.
 */
#include "common/voxels/boolarray.h"

#include "SWIG3D/frame/module.h"

namespace zem {

ZEM_MODULE(boolarray_mod, m) {
  m.type<BoolArray>()
      .destructor()
      .def("clone", &BoolArray::clone)
      .def("get", &BoolArray::get)
      .def("set", &BoolArray::set)
      .def("reset", &BoolArray::reset)
      .def("toggle", &BoolArray::toggle)
      .def("invert", &BoolArray::invert);
}

}  // namespace zem
