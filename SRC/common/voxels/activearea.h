// Areas that shield voxels from editing, and the attribute by which a voxel knows the named ones.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/voxels/cpixelselection.h"
#include "common/voxels/listattribute.h"

namespace zem {

/// The named areas that hold a voxel. It never separates categories. A stored list lives as long as
/// its microstructure, since Python may keep a pointer to it.
class ActiveAreaList final : public ListAttribute {
public:
  static constexpr std::string_view kind = "NamedActiveArea";
  std::string_view displayname() const override { return "ActiveAreas"; }
};

/// A selection of the voxels that are NOT active.
class ActiveArea final : public CPixelSelection, public SubAttribute {
public:
  /// Without a name or voxels.
  ActiveArea(const ICoord3D& sizeInPixels, const Coord3D& size, CMicrostructure& microstructure);
  /// No voxel lists the copy.
  ActiveArea(const ActiveArea& other);
  /// Withdraws from every list.
  ~ActiveArea() override;

  std::unique_ptr<ActiveArea> clone() const { return std::make_unique<ActiveArea>(*this); }
  /// A copy under that name, which the voxels that it holds now will list.
  std::unique_ptr<ActiveArea> named_clone(std::string name) const;
  /// Leaves the lists of the voxels that it holds. Unlike a selection's clear(), it keeps them.
  void clear();

  /// While the override is on, every voxel is active.
  void override(bool on) { override_ = on; }
  bool getOverride() const { return override_; }
  bool isActive(const ICoord3D& v) const { return override_ || !isSelected(v); }

  /// Holds these voxels too. No list changes. A voxel outside the grid is an ErrProgrammingError,
  /// and adds nothing.
  void add_pixels(std::vector<ICoord3D> voxels) {
    VoxelRange(sizeInPixels()).require(voxels);
    mark(std::move(voxels));
  }

  /// Joins or leaves a stored list of its own microstructure, for all the voxels that share it.
  void addTo(const ActiveAreaList& list) const;
  void removeFrom(const ActiveAreaList& list) const;

private:
  void withdrawFrom(CMicrostructure& microstructure) const;

  bool override_ = false;
};

class ActiveAreasAttributeRegistration final : public PxlAttributeRegistration {
public:
  ActiveAreasAttributeRegistration() : PxlAttributeRegistration(ActiveAreaList::kind) {}

  std::string_view classname() const override { return "ActiveAreasAttributeRegistration"; }
  std::string_view modulename() const override { return "radare.SWIG.common.activearea"; }
  std::unique_ptr<PixelAttribute> createAttribute() const override;
};

/// Null if the microstructure was made before the kind was registered.
const ActiveAreaList* areaListFromPixel(const CMicrostructure& microstructure, const ICoord3D& v);

}  // namespace zem
