/*
 * Binds active areas, which are voxel selections, and the lists that hold them by name. Calls that
 * put an area into a list or take it out are tagged as changing the voxels' hold.
 */
#include "common/voxels/activearea.h"

#include "SWIG3D/common/voxelconversions.h"

namespace zem {

ZEM_MODULE(activearea_mod, m) {
  m.type<ActiveArea>()
      .derives<CPixelSelection>()
      .init<const ICoord3D&, const Coord3D&, CMicrostructure&>()
      .destructor()
      .def("clone", &ActiveArea::clone)
      // A named area joins its voxels' lists of areas, which changes their categories.
      .def("named_clone", &ActiveArea::named_clone, takes<1, Changing<Hold::voxels>>)
      .def("name", &ActiveArea::name)
      .def("rename", &ActiveArea::rename)
      .def("isActive", &ActiveArea::isActive)
      .def("override", &ActiveArea::override)
      .def("getOverride", &ActiveArea::getOverride)
      .def("clear", &ActiveArea::clear)
      .def("add_pixels", &ActiveArea::add_pixels, takes<2, VoxelList>);

  // Python calls these on the list, but the area does the work. The tag is on argument 2, the
  // area, since the list counts as argument 1; in named_clone the area itself is argument 1.
  m.type<ActiveAreaList>()
      .def("add", [](const ActiveAreaList& list, const ActiveArea& area) { area.addTo(list); },
           takes<2, Changing<Hold::voxels>>)
      .def("remove", [](const ActiveAreaList& list, const ActiveArea& area) { area.removeFrom(list); },
           takes<2, Changing<Hold::voxels>>)
      .def("names", &ActiveAreaList::names);

  m.type<ActiveAreasAttributeRegistration>().derives<PxlAttributeRegistration>().init<>();

  m.def("areaListFromPixel", areaListFromPixel);
}

}  // namespace zem
