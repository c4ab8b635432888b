#include "engine/IO/contourcell.h"

#include "SWIG3D/frame/module.h"

namespace zem {

// Python owns each copy of a corner that getitem hands out, and frees it with its shadow.
ZEM_MODULE(contourcell_mod, m) {
  m.type<ContourCellSkeleton>()
      .def("__len__", [](const ContourCellSkeleton& cell) { return std::ssize(cell.corners); })
      .def("getitem", [](const ContourCellSkeleton& cell, int i) {
        return cell.corners[checkedIndex(i, 3)];
      });
  m.type<ContourCellCoord>()
      .freedByShadow()
      .member("x", &ContourCellCoord::x)
      .member("y", &ContourCellCoord::y)
      .member("ix", &ContourCellCoord::ix)
      .member("iy", &ContourCellCoord::iy);
}

}  // namespace zem
