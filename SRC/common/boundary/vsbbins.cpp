/*
 * Lays out bins of at most two widths along each axis and finds the bins that a box meets by
 * arithmetic alone.
 */
#include "common/boundary/vsbbins.h"

#include "common/runtime/zemerror.h"

namespace zem {
namespace {

Coord3D floorOf(const Coord3D& p) {
  return Coord3D::generate([&](int i) { return std::floor(p[i]); });
}

// The greatest whole numbers that are strictly smaller.
Coord3D below(const Coord3D& p) {
  return Coord3D::generate([&](int i) { return std::ceil(p[i]) - 1; });
}

}  // namespace

VSBBins::VSBBins(const ICoord3D& voxelCounts, const ICoord3D& binSize) : voxelCounts_(voxelCounts) {
  for (int i = 0; i < 3; ++i) {
    if (voxelCounts[i] < 0 || binSize[i] < 1) {
      throw ErrProgrammingError(concat("Cannot divide ", voxelCounts, " into bins of ", binSize));
    }
    // For 23 voxels and bins of 5 there are 4 bins: the width is 5 and 3 bins are wide, so they
    // hold 6, 6, 6 and 5.
    counts_[i] = std::max(voxelCounts[i] / binSize[i], 1);
    width_[i] = voxelCounts[i] / counts_[i];
    nWide_[i] = voxelCounts[i] % counts_[i];
  }
}

ICRectangularPrism VSBBins::operator[](int subregion) const {
  const int column = subregion / counts_[2];
  const ICoord3D bin(column / counts_[1], column % counts_[1], subregion % counts_[2]);
  return voxelsOf({bin, bin + ICoord3D(1, 1, 1)});
}

ICRectangularPrism VSBBins::touching(const CRectangularPrism& box) const {
  // A box from 3 to 5 touches voxels 2 to 5 but, in overlapping(), overlaps only 3 and 4.
  return holding(below(box.lowerleftback()), floorOf(box.upperrightfront()));
}

ICRectangularPrism VSBBins::overlapping(const CRectangularPrism& box) const {
  return holding(floorOf(box.lowerleftback()), below(box.upperrightfront()));
}

ICRectangularPrism VSBBins::holding(const Coord3D& first, const Coord3D& last) const {
  ICoord3D lower, upper;
  for (int i = 0; i < 3; ++i) {
    // Clamping comes before the casts to int, so they get values inside the grid. A box beyond the
    // grid ends with from > to.
    const double from = std::max(first[i], 0.0), to = std::min(last[i], voxelCounts_[i] - 1.0);
    if (!(from <= to)) return {};  // NaN too
    const auto binOf = [&](int voxel) {
      // In the layout 6, 6, 6, 5, voxel 17 is in bin 17 / 6 = 2, and voxel 18 in bin (18 - 3) / 5
      // = 3.
      const bool inWideBin = voxel < nWide_[i] * (width_[i] + 1);
      return inWideBin ? voxel / (width_[i] + 1) : (voxel - nWide_[i]) / width_[i];
    };
    lower[i] = binOf(static_cast<int>(from));
    upper[i] = binOf(static_cast<int>(to)) + 1;
  }
  return {lower, upper};
}

}  // namespace zem
