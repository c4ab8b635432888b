// The boundaries of all voxel categories, and the exact volume of each inside a convex region.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <boost/container/flat_map.hpp>
#include <boost/container/small_vector.hpp>
#include <oneapi/tbb/enumerable_thread_specific.h>

#include "common/boundary/vsbbins.h"
#include "common/boundary/vsbsweep.h"

namespace zem {

/// Volumes by category, in order of category.
using CategoryVolumes =
    boost::container::flat_map<int, double, std::less<>,
                               boost::container::small_vector<std::pair<int, double>, 8>>;

/// For each bin, a closed graph round the voxels of each category in it. It never changes, so it
/// may be shared, and used from several threads at once.
///
/// Boxes, planes and volumes are in voxel units. The inner side of a plane is n·x <= offset.
class VoxelSetBoundaries {
public:
  /// `categories` is a category map over the bins' grid, which is read in its own width and not
  /// kept. Builds on all cores.
  VoxelSetBoundaries(const VSBBins& bins, const Coord3D& voxelSize, const IdArray& categories);

  const VSBBins& bins() const { return bins_; }
  const Coord3D& voxelSize() const { return voxelSize_; }
  /// A copy of a category's graph in one bin; empty if it has no voxel there.
  VSBGraph graph(int category, int subregion) const;

  /// The volume of each category in the region on the inner side of every plane, which `box` must
  /// hold. One that is not listed has none; one that only touches the region may be listed with a
  /// rounding error of either sign. Categories that are absent from the box's bins cost nothing.
  CategoryVolumes categoryVolumes(const CRectangularPrism& box,
                                  std::span<const COrientedPlane> planes) const;

  /// The category that fills all the bins that `box` overlaps, if one does. It clips nothing.
  std::optional<int> soleCategory(const CRectangularPrism& box) const;

  /// The volume of one category on the inner side of every plane, in the bins that touch `box`.
  double clippedVolume(int category, const CRectangularPrism& box,
                       std::span<const COrientedPlane> planes) const;

private:
  struct Solid {
    int category;
    int nVoxels;
    PackedVSBGraph graph;
  };
  // Most bins are filled by one category. Their graph is their box, and is made when it is needed.
  struct Contents {
    std::optional<int> filler;
    std::vector<Solid> graphs;  // if there is no filler

    const Solid* find(int category) const;
  };

  std::optional<int> fillerOf(const ICRectangularPrism& block) const;

  VSBBins bins_;
  Coord3D voxelSize_;
  std::vector<Contents> contents_;  // by subregion
  // For each thread, the graphs that it clipped last, so that it unpacks each of them once.
  mutable tbb::enumerable_thread_specific<UnpackedVSBGraphs> unpacked_;
};

}  // namespace zem
