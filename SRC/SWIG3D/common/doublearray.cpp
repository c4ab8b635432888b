/*
 * Lets Python free a DoubleArray and ask its size.
 */
#include "SWIG3D/frame/module.h"
#include "common/voxels/array.h"

namespace zem {

ZEM_MODULE(doublearray_mod, m) {
  m.type<DoubleArray>("DoubleArray").destructor().def("size", &DoubleArray::size);
}

}  // namespace zem
