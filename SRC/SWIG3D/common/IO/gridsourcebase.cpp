/*
 * Declares the grid source's handle, whose method Modified throws on an empty handle.
 */
#include "common/IO/gridsourcebase.h"

#include "SWIG3D/common/IO/vtkhandle.h"

namespace zem {

ZEM_MODULE(gridsourcebase_mod, m) {
  handleType<GridSource>(m).def("Modified", [](const VtkHandle& h) { h.as<GridSource>().Modified(); });
}

}  // namespace zem
