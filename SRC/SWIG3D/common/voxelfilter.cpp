/*
 * Binds the filters that choose which voxels are drawn. The simple kinds take nothing or a group
 * name, and the logical kinds combine other filters, so Python can build nested expressions. All
 * share the destructor of the base, which waits for running use.
 */
#include "common/voxels/voxelfilter.h"

#include "SWIG3D/frame/module.h"
#include "common/IO/layers/canvaslayer.h"

namespace zem {
namespace {

/// Frees it once no draw through it and no call of it runs: a draw's pass changes it.
void freeFilter(VoxelFilter* filter) {
  // A null filter is skipped. The deletion is a callback, so it runs under the filter's own hold,
  // not before it is taken.
  if (filter) frame::freeHeld(filter->ownHold(), Hold::meshes, [filter] { delete filter; });
}

}  // namespace

ZEM_MODULE(voxelfilter_mod, m) {
  m.type<VoxelFilter>()
      .destructor(freeFilter)
      .def("__eq__", &VoxelFilter::operator==)
      .def("setCanvasLayer",
           [](VoxelFilter& filter, ZEMCanvasLayerBase* layer) { filter.setCanvasLayer(layer); },
           nullable<2>)
      .def("setMicrostructure", &VoxelFilter::setMicrostructure, nullable<2>)
      .def("setModified", &VoxelFilter::setModified);

  m.type<AllVoxels>().derives<VoxelFilter>().init<>();
  m.type<ActiveVoxels>().derives<VoxelFilter>().init<>();
  m.type<SelectedVoxels>().derives<VoxelFilter>().init<>();
  m.type<VoxelGroupFilter>().derives<VoxelFilter>().init<std::string>();
  // The combining kinds take their operands by reference, so null is not accepted for them.
  m.type<VoxelNot>().derives<VoxelFilter>().init<VoxelFilter&>();
  m.type<VoxelIntersection>().derives<VoxelFilter>().init<VoxelFilter&, VoxelFilter&>();
  m.type<VoxelUnion>().derives<VoxelFilter>().init<VoxelFilter&, VoxelFilter&>();
  m.type<VoxelXor>().derives<VoxelFilter>().init<VoxelFilter&, VoxelFilter&>();

  m.def("getVoxelFilters", getVoxelFilters, returns<ListOf<Face>>);
}

}  // namespace zem
