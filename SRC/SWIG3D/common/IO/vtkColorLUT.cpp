/*
 * Declares the handle of a lookup table and binds three functions that work with such tables.
 */
#include "common/IO/vtkColorLUT.h"

#include "SWIG3D/common/IO/vtkhandle.h"

namespace zem {

ZEM_MODULE(vtkColorLUT_mod, m) {
  handleType<vtkLookupTable>(m);
  m.def("New", New);
  m.def("SetNumberOfColors", SetNumberOfColors);
  m.def("SetTableValue", SetTableValue);
}

}  // namespace zem
