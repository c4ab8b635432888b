// The voxel-set boundaries that a skeleton measures its elements with.
#pragma once

#include <memory>

#include "common/runtime/timestamp.h"
#include "common/values/coord.h"

namespace zem {

class CSkeletonBase;
class VoxelSetBoundaries;

/// Along each axis, the mean extent of the skeleton's elements in whole voxels, but at least 5.
/// Takes linear time.
ICoord3D getDefaultVSBbinSize(const CSkeletonBase& skeleton);

class VSBCache {
public:
  /// Builds them anew if the microstructure has changed, or if the owner's time stamp has advanced
  /// and its elements now call for bins of another size.
  const VoxelSetBoundaries& get(const CSkeletonBase& owner);
  void clear() { boundaries_.reset(); }

  /// Takes the other's boundaries as they are, to serve until the next change.
  void share(const VSBCache& other);
  /// Sets the bin size for an owner without elements, from another skeleton and its cache.
  void setDefaultVSBbinSize(const CSkeletonBase& source, const VSBCache& sourceCache);

private:
  static constexpr ICoord3D initialBinSize{20, 20, 20};

  std::shared_ptr<const VoxelSetBoundaries> boundaries_;
  TimeStamp built_ = timeZero;
  TimeStamp checked_ = timeZero;  // when binSize_ was last found to suit the owner
  ICoord3D binSize_ = initialBinSize;
  ICoord3D defaultBinSize_ = initialBinSize;
};

}  // namespace zem
