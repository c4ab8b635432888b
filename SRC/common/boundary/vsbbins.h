// The regular grid of subregions that keeps each boundary graph small.
#pragma once

#include "common/values/geometry.h"

namespace zem {

/// Bins that tile a grid of voxels. They are numbered with z fastest, then y, then x. A block of
/// bins is a prism of their indices along the axes. Every query takes constant time.
class VSBBins {
public:
  /// Along each axis, as many bins of `binSize` voxels as fit, or one. The voxels left over are
  /// shared out evenly, the first bins getting the odd ones.
  VSBBins(const ICoord3D& voxelCounts, const ICoord3D& binSize);

  const ICoord3D& voxelCounts() const { return voxelCounts_; }
  int size() const { return counts_[0] * counts_[1] * counts_[2]; }
  /// The voxels of a bin. Not checked.
  ICRectangularPrism operator[](int subregion) const;
  /// The voxels of a block that is not empty.
  ICRectangularPrism voxelsOf(const ICRectangularPrism& block) const {
    return {corner(block.lowerleftback()), corner(block.upperrightfront())};
  }

  /// The block of bins that have a point in common with a box in voxel units.
  ICRectangularPrism touching(const CRectangularPrism& box) const;
  /// The same, without the bins that only touch it from outside.
  ICRectangularPrism overlapping(const CRectangularPrism& box) const;

  /// Calls visit(subregion, voxels) for each bin of the block, in the order of their numbers.
  template <class Visit>
  void forEach(const ICRectangularPrism& block, Visit visit) const {
    for (int x = block.xmin(); x < block.xmax(); ++x) {
      for (int y = block.ymin(); y < block.ymax(); ++y) {
        for (int z = block.zmin(); z < block.zmax(); ++z) {
          visit((x * counts_[1] + y) * counts_[2] + z,
                ICRectangularPrism(corner({x, y, z}), corner({x + 1, y + 1, z + 1})));
        }
      }
    }
  }

private:
  /// The lowest lattice point of the bin with these indices.
  ICoord3D corner(const ICoord3D& bin) const {
    return ICoord3D::generate(
        [&](int i) { return bin[i] * width_[i] + std::min(bin[i], nWide_[i]); });
  }
  /// The block that holds the voxels from `first` to `last`, whole numbers that may lie outside.
  ICRectangularPrism holding(const Coord3D& first, const Coord3D& last) const;

  ICoord3D voxelCounts_;
  ICoord3D counts_;
  ICoord3D width_;
  ICoord3D nWide_;  // so many bins, at the start of each axis, are one voxel wider
};

}  // namespace zem
