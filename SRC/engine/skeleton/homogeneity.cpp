#include "engine/skeleton/homogeneity.h"

#include <algorithm>
#include <limits>

namespace zem {
namespace {

/// A tetrahedron in voxel units, and how far rounding may have displaced it.
class VoxelTetrahedron {
public:
  VoxelTetrahedron(const VoxelSetBoundaries& vsbs, const tet::Corners& physical) : vsbs_(vsbs) {
    for (int i = 0; i < 4; ++i) {
      corners_[i] = componentQuotient(physical[i], vsbs.voxelSize());
      box_.swallow(corners_[i]);
    }
    const Coord3D lower = box_.lowerleftback(), upper = box_.upperrightfront();
    const double blur = 4 * std::numeric_limits<double>::epsilon() * norm(upper);
    // The second term matters for a small tetrahedron far from the origin.
    negligible_ = 1e-12 * std::abs(tet::volume(corners_)) + blur * norm2(upper - lower);
    // A corner that is meant to lie on the side of a bin must not bring in the next bin.
    box_ = {lower + Coord3D{blur, blur, blur}, upper - Coord3D{blur, blur, blur}};
  }

  /// The volume that cannot be told from none.
  double negligible() const { return negligible_; }

  /// The only category that it meets, where that shows without clipping.
  std::optional<int> soleCategory() const {
    const Coord3D center = (corners_[0] + corners_[1] + corners_[2] + corners_[3]) / 4;
    for (int axis = 0; axis < 3; ++axis) {
      if (center[axis] < 0 || center[axis] > vsbs_.bins().voxelCounts()[axis]) return std::nullopt;
    }
    return vsbs_.soleCategory(box_);
  }

  CategoryVolumes volumes() const {
    CategoryVolumes volumes = vsbs_.categoryVolumes(box_, tet::getPlanes(corners_));
    for (auto entry = volumes.begin(); entry != volumes.end();) {
      entry = entry->second > negligible_ ? entry + 1 : volumes.erase(entry);
    }
    return volumes;
  }

private:
  const VoxelSetBoundaries& vsbs_;
  tet::Corners corners_;
  CRectangularPrism box_;
  double negligible_;
};

}  // namespace

CategoryVolumes categoryVolumes(const VoxelSetBoundaries& vsbs, const tet::Corners& corners) {
  return VoxelTetrahedron(vsbs, corners).volumes();
}

HomogeneityData c_homogeneity(const VoxelSetBoundaries& vsbs, const tet::Corners& corners) {
  if (tet::illegal(corners)) return {0, -1};
  const VoxelTetrahedron tetrahedron(vsbs, corners);
  if (const std::optional<int> category = tetrahedron.soleCategory()) return {1, *category};

  int dominant = 0;
  double largest = 0, total = 0;
  for (const auto& [category, volume] : tetrahedron.volumes()) {
    if (volume > largest + tetrahedron.negligible()) {
      dominant = category;
      largest = volume;
    }
    total += volume;
  }
  return {total > 0 ? largest / total : 0, dominant};
}

}  // namespace zem
