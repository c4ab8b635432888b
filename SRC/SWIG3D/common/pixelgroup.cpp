/*
 * Binds voxel sets and the named groups built on them. PixelSet carries the changing and reading
 * methods, and PixelGroup inherits them and adds a name, the meshable flag and adding from a
 * Python list.
 */
#include "common/voxels/pixelgroup.h"

#include "SWIG3D/common/voxelconversions.h"
#include "common/voxels/cpixelselection.h"

namespace zem {

ZEM_MODULE(pixelgroup_mod, m) {
  // Each source of voxels has its own name: add and remove take a selection, addGroup a group,
  // addWithoutCheck any PixelSet. All four pass on the other object's members().
  m.type<PixelSet>()
      .destructor()
      .def("clone", &PixelSet::clone)
      .def("id", &PixelSet::id)
      .def("resize", &PixelSet::resize)
      .def("add", [](PixelSet& set, const CPixelSelection& more) { set.add(more.members()); })
      .def("addGroup", [](PixelSet& set, const PixelGroup& more) { set.add(more.members()); })
      .def("addWithoutCheck", [](PixelSet& set, const PixelSet& more) { set.addWithoutCheck(more.members()); })
      .def("remove", [](PixelSet& set, const CPixelSelection& less) { set.remove(less.members()); })
      .def("clear", &PixelSet::clear)
      .def("members", &PixelSet::members)
      .def("__len__", &PixelSet::len)
      .def("getBounds", &PixelSet::getBounds, returns<List<Usual, Usual>>);

  // Argument 1 is the group itself, so takes<2> makes VoxelList convert the list given to
  // addPixels.
  m.type<PixelGroup>()
      .derives<PixelSet>()
      .init<std::string, const ICoord3D&, CMicrostructure&>()
      .destructor()
      .def("name", &PixelGroup::name)
      .def("rename", &PixelGroup::rename)
      .def("is_meshable", &PixelGroup::is_meshable)
      .def("set_meshable", &PixelGroup::set_meshable)
      .def("pixelInGroup", &PixelGroup::pixelInGroup)
      .def("addPixels", &PixelGroup::addPixels, takes<2, VoxelList>);

  m.type<PixelGroupAttributeRegistration>().derives<PxlAttributeRegistration>().init<>().destructor();

  m.def("pixelGroupNames", pixelGroupNames);
}

}  // namespace zem
