// The couriers that choose voxels by their material, along a segment, or inside a skeleton element.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "common/voxels/shapecouriers.h"
#include "engine/material/material.h"
#include "engine/skeleton/cskeletonelement.h"

namespace zem {

/// Delivers, x fastest, the voxels of the whole grid whose material passes ok().
class MaterialSelectionBase : public PixelSelectionCourier {
public:
  void start() override;
  ICoord3D currentPoint() const override { return *at_; }
  void next() override;

protected:
  explicit MaterialSelectionBase(CMicrostructure& microstructure);

  /// Null stands for no material.
  virtual bool ok(const Material* material) const = 0;

private:
  /// Goes on from here to a voxel that passes.
  void settle();

  VoxelRange::Iterator at_, end_;
};

/// The voxels of one material. It does not keep the material alive: once that is freed, no voxel
/// has it.
class MaterialSelection final : public MaterialSelectionBase {
public:
  MaterialSelection(CMicrostructure& microstructure, const Material& material);
  /// Writes MaterialSelection(name), by the name that the material has now.
  void print(std::ostream& os) const override;

private:
  bool ok(const Material* material) const override {
    return material && material == material_.get();
  }

  WeakRef<const Material> material_;
  std::string name_;  // for once it is freed
};

class AnyMaterialSelection final : public MaterialSelectionBase {
public:
  explicit AnyMaterialSelection(CMicrostructure& microstructure)
      : MaterialSelectionBase(microstructure) {}
  void print(std::ostream& os) const override;

private:
  bool ok(const Material* material) const override { return material != nullptr; }
};

class NoMaterialSelection final : public MaterialSelectionBase {
public:
  explicit NoMaterialSelection(CMicrostructure& microstructure)
      : MaterialSelectionBase(microstructure) {}
  void print(std::ostream& os) const override;

private:
  bool ok(const Material* material) const override { return material == nullptr; }
};

/// The voxels that a segment between two physical points crosses, from the first point on, each a
/// face neighbour of the one before. They are found when the walk starts.
class SegmentSelection final : public PixelSelectionCourier {
public:
  SegmentSelection(CMicrostructure& microstructure, const Coord3D& p0, const Coord3D& p1)
      : PixelSelectionCourier(&microstructure), ends_{p0, p1} {}

  void start() override;
  ICoord3D currentPoint() const override { return voxels_[at_]; }
  void next() override;
  void print(std::ostream& os) const override;

private:
  std::array<Coord3D, 2> ends_;
  std::vector<ICoord3D> voxels_;
  std::size_t at_ = 0;
};

/// The voxels whose centres lie inside a skeleton element, or on its boundary, as it was when the
/// courier was made. Elements that share a face may both deliver a voxel centred on it.
class ElementSelection final : public ShapeSelection {
public:
  ElementSelection(CMicrostructure& microstructure, const CSkeletonElement& element);
  void print(std::ostream& os) const override;

private:
  ElementSelection(CMicrostructure& microstructure, const tet::Corners& corners);
  bool interior(const Coord3D& center) const override { return tet::interior(corners_, center); }

  tet::Corners corners_;
};

}  // namespace zem
