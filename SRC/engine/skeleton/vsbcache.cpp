#include "engine/skeleton/vsbcache.h"

#include <algorithm>
#include <limits>
#include <tuple>
#include <vector>

#include <malloc.h>

#include "common/boundary/voxelsetboundaries.h"
#include "common/runtime/lock.h"
#include "common/voxels/cmicrostructure.h"
#include "engine/skeleton/cskeletonbase.h"

namespace zem {
namespace {

/// Deletes boundaries, and hands their pages back to the system. They are a great many small
/// blocks, whose freed pages malloc would keep: the large arrays of the later stages, which are
/// mapped apart from its heap, could never use them.
void release(const VoxelSetBoundaries* boundaries) {
  delete boundaries;
  malloc_trim(0);
}

/// The boundaries that some skeleton holds, by microstructure and bin size: skeletons of one
/// microstructure that ask for the same bins, such as the stages of a fitting, share them instead
/// of each holding a copy. The same voxels and bins give the same boundaries.
class Registry {
public:
  Registry() { renewAfterForks(lock_); }

  /// Those that a skeleton holds for these voxels as they are now, or new ones; and when they were
  /// built.
  std::pair<std::shared_ptr<const VoxelSetBoundaries>, TimeStamp> get(
      const CMicrostructure& microstructure, const ICoord3D& binSize) {
    const KeyHolder key(lock_);
    std::erase_if(entries_, [](const Entry& entry) { return entry.boundaries.expired(); });
    for (const Entry& entry : entries_) {
      // A microstructure made later at the same address has a later stamp than this entry.
      if (entry.microstructure == &microstructure && entry.binSize == binSize &&
          entry.built > microstructure.getTimeStamp()) {
        if (auto boundaries = entry.boundaries.lock()) return {std::move(boundaries), entry.built};
      }
    }
    const VSBBins bins(microstructure.sizeInPixels(), binSize);
    std::shared_ptr<const VoxelSetBoundaries> boundaries(
        new VoxelSetBoundaries(bins, microstructure.sizeOfPixels(),
                               microstructure.getCategoryMap()),
        release);
    TimeStamp built;
    ++built;
    entries_.push_back({&microstructure, binSize, built, boundaries});
    return {std::move(boundaries), built};
  }

private:
  struct Entry {
    const CMicrostructure* microstructure;
    ICoord3D binSize;
    TimeStamp built;
    std::weak_ptr<const VoxelSetBoundaries> boundaries;
  };

  // Held while boundaries are built, by loops in which the thread may run another operation's task,
  // which may wait for the interpreter: a fork cannot wait for it, and a child makes it anew. The
  // list is changed only around a build, in a few instructions.
  SLock lock_;
  std::vector<Entry> entries_;
};

Registry registry;

}  // namespace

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
    // Let go of the old ones before the new ones are built: unless another skeleton holds them
    // too, the two need not be held at once.
    boundaries_.reset();
    std::tie(boundaries_, built_) = registry.get(microstructure, binSize);
    binSize_ = binSize;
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
