// The couriers that deliver a list of voxels: one voxel, none, a set, or an intersection.
#pragma once

#include <vector>

#include "common/voxels/pixelselectioncourier.h"
#include "common/voxels/pixelset.h"

namespace zem {

/// Delivers a list, which it makes when it is started.
class VoxelListCourier : public PixelSelectionCourier {
public:
  void start() override;
  ICoord3D currentPoint() const override { return voxels_[at_]; }
  void next() override { moveTo(at_ + 1); }

protected:
  using PixelSelectionCourier::PixelSelectionCourier;

  virtual std::vector<ICoord3D> list() const = 0;

private:
  void moveTo(std::size_t index);

  std::vector<ICoord3D> voxels_;
  std::size_t at_ = 0;
};

class PointSelection final : public VoxelListCourier {
public:
  PointSelection(CMicrostructure* microstructure, const ICoord3D& voxel)
      : VoxelListCourier(microstructure), voxel_(voxel) {}
  void print(std::ostream& os) const override;

private:
  std::vector<ICoord3D> list() const override { return {voxel_}; }

  ICoord3D voxel_;
};

/// Done from the start.
class PointlessSelection final : public VoxelListCourier {
public:
  explicit PointlessSelection(CMicrostructure* microstructure) : VoxelListCourier(microstructure) {
    setDone();
  }
  void print(std::ostream& os) const override;

private:
  std::vector<ICoord3D> list() const override { return {}; }
};

/// The members that a set has when the courier is started, in their order.
class GroupSelection final : public VoxelListCourier {
public:
  GroupSelection(CMicrostructure& microstructure, const PixelSet& set)
      : VoxelListCourier(&microstructure), set_(&set) {}
  void print(std::ostream& os) const override;

private:
  std::vector<ICoord3D> list() const override { return set_.require("pixel set").members(); }

  WeakRef<const PixelSet> set_;
};

/// Those of the members that a set has now which the other courier delivers, in the set's order.
/// Starting it uses the other courier up.
class IntersectSelection final : public VoxelListCourier {
public:
  IntersectSelection(CMicrostructure& microstructure, const PixelSet& set,
                     PixelSelectionCourier& other)
      : VoxelListCourier(&microstructure), set_(set), other_(&other) {
    other.readHolds(otherHolds_);
  }
  void print(std::ostream& os) const override;
  /// Those of the other courier, which its walk walks.
  void readHolds(ReachedHolds& holds) const override {
    holds.insert(holds.end(), otherHolds_.begin(), otherHolds_.end());
  }

private:
  std::vector<ICoord3D> list() const override;

  PixelSet set_;
  WeakRef<PixelSelectionCourier> other_;
  ReachedHolds otherHolds_;  // kept from its making, so that they outlive the other
};

}  // namespace zem
