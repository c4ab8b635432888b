#include "engine/skeleton/vsbcache.h"

#include <algorithm>
#include <limits>

#include "common/boundary/voxelsetboundaries.h"
#include "common/voxels/cmicrostructure.h"
#include "engine/skeleton/cskeletonbase.h"

namespace zem {

ICoord3D getDefaultVSBbinSize(const CSkeletonBase& skeleton) {
  Coord3D extents;
  for (const auto* element : skeleton.elements()) extents += element->boundingBox().extent();
  const Coord3D mean = skeleton.getMicrostructure().physical2Pixel(extents / skeleton.nelements());
  return ICoord3D::generate([&](int axis) {
    // Cubes of 10 voxels must get bins of 10, which coincide with them, however the sum rounds.
    const double voxels = mean[axis] * (1 + 1e-9);
    return voxels > 5 ? static_cast<int>(std::min<double>(voxels, std::numeric_limits<int>::max()))
                      : 5;
  });
}

const VoxelSetBoundaries& VSBCache::get(const CSkeletonBase& owner) {
  const CMicrostructure& microstructure = owner.getMicrostructure();
  const bool current = boundaries_ && built_ > microstructure.getTimeStamp();
  if (current && checked_ > owner.getTimeStamp()) return *boundaries_;

  const ICoord3D binSize = owner.nelements() > 0 ? getDefaultVSBbinSize(owner) : defaultBinSize_;
  if (!current || binSize != binSize_) {
    boundaries_ = std::make_shared<VoxelSetBoundaries>(
        VSBBins(microstructure.sizeInPixels(), binSize), microstructure.sizeOfPixels(),
        microstructure.getCategoryMap().values());
    binSize_ = binSize;
    ++built_;
  }
  ++checked_;
  return *boundaries_;
}

void VSBCache::share(const VSBCache& other) {
  boundaries_ = other.boundaries_;
  built_ = other.built_;
  binSize_ = other.binSize_;
  ++checked_;
}

void VSBCache::setDefaultVSBbinSize(const CSkeletonBase& source, const VSBCache& sourceCache) {
  defaultBinSize_ = source.nelements() > 0 ? getDefaultVSBbinSize(source) : sourceCache.binSize_;
}

}  // namespace zem
