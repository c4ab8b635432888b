#include "common/runtime/holdkeys.h"
#include "SWIG3D/common/voxelconversions.h"
#include "common/voxels/activearea.h"
#include "common/voxels/pixelgroup.h"

namespace zem {
namespace {

/// A point or voxel counts, from a sequence of exactly three numbers.
struct CoordSequence {
  template <class Parameter>
  static auto convert(const Argument& argument) {
    using Point = std::remove_cvref_t<Parameter>;
    if (!PySequence_Check(argument.object) || PySequence_Size(argument.object) != 3) {
      throwTypeError("Type error in Coord *Sequence typemap.  Expected sequence of length 3.");
    }
    return Point::generate([&](int i) {
      const PyRef item = checked(PySequence_GetItem(argument.object, i));
      return numberFrom<typename Point::Scalar>(item.get());
    });
  }
};

/// Under a name that is taken, the new microstructure is freed and the old one is the result.
struct NewMicrostructure {
  static PyRef convert(std::unique_ptr<CMicrostructure> microstructure) {
    PyRef old = NamedMicrostructure::known(*microstructure);
    return old ? old : PointerString::convert(std::move(microstructure));
  }
};

/// Nested lists, indexed [y][x][z].
struct CategoryMap {
  template <class Map>
  static PyRef convert(const Map& map) {
    const ICoord3D size = map.voxels().box().extent();
    return listOf(size[1], [&](int y) {
      return listOf(size[0], [&](int x) {
        return listOf(size[2], [&](int z) { return map[{x, y, z}]; });
      });
    });
  }

  static PyRef listOf(int length, const auto& item) {
    return ListOf<>::convert(std::views::iota(0, length) | std::views::transform(item));
  }
};

}  // namespace

ZEM_MODULE(cmicrostructure_mod, m) {
  // The key of its hold, for the application's records of holds.
  m.def("_holdOfMicrostructure", [](const CMicrostructure& object) { return holdKey(object.microstructureHold()); },
        takes<1, UnheldObject>);
  using MS = CMicrostructure;
  m.type<MS>()
      .init<std::string, const ICoord3D&, const Coord3D&>(
          takes<2, CoordSequence>, takes<3, CoordSequence>, returns<NewMicrostructure>)
      .destructor()
      .def("destroy", &MS::destroy)
      .def("name", &MS::name)
      .def("rename", &MS::rename)

      .def("size", &MS::size)
      .def("sizeInPixels", &MS::sizeInPixels)
      .def("sizeOfPixels", &MS::sizeOfPixels)
      .def("volume", &MS::volume)
      .def("volumeOfVoxels", &MS::volumeOfVoxels)
      .def("pixelFromPoint", &MS::pixelFromPoint)

      .def("nGroups", &MS::nGroups)
      // Finding a group only reads, also from a callback of an operation that uses the groups.
      // Making one changes the groups, and the skeletons' homogeneities through the time stamp,
      // and no mesh: a step that reads only its mesh lets its callbacks make one.
      .def("getGroup",
           [](MS& ms, const std::string& name) -> std::pair<PixelGroup&, bool> {
             const HoldRef hold = ms.microstructureHold();
             PixelGroup* const found = heldWhile(hold, false, [&] { return ms.findGroup(name); });
             if (found) return {*found, false};
             HoldRequest making{hold.get(), true, Hold::voxels | Hold::skeletons};
             const HeldTogether held({&making, 1}, frame::pauseForHolds);
             return ms.getGroup(name);
           },
           takes<1, UnheldObject>, returns<List<Usual, TrueOrFalse>>)
      .def("findGroup", &MS::findGroup)
      .def("removeGroup", &MS::removeGroup)
      .def("groupNames", &MS::groupNames)

      .def("setCurrentActiveArea", &MS::setCurrentActiveArea, nullable<2>)
      .def("setPixelSelection", &MS::setPixelSelection, nullable<2>)
      .def("isSelected", &MS::isSelected, takes<2, NativeObject>)

      .def("nCategories", &MS::nCategories)
      .def("category", [](const MS& ms, const ICoord3D& v) { return ms.category(v); })
      .def("recategorize", &MS::recategorize)
      .def("is_categorized", &MS::is_categorized)
      .def("getCategoryMap", &MS::getCategoryMap, returns<CategoryMap>)
      .def("getCategoryMapRO", &MS::getCategoryMapRO, returns<CategoryMap>)
      .def("volumeOfCategory", &MS::volumeOfCategory)
      .def("edgeHomogeneity", &MS::edgeHomogeneity)
      .def("edgeHomogeneityCat", &MS::edgeHomogeneityCat, returns<List<Usual, Usual>>);

  m.def("get_globalMicrostructureCount", get_globalMicrostructureCount);
}

}  // namespace zem
