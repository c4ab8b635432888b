#include "common/voxels/voxelrange.h"

#include <limits>

#include "common/runtime/zemerror.h"

namespace zem {

int voxelCount(const ICoord3D& counts) {
  double bound = 1;  // a zero count must not hide an overflow in the other two
  for (const int count : counts) {
    if (count < 0) throw ErrUserError(concat("Negative voxel count in ", counts));
    bound *= std::max(count, 1);
  }
  if (bound > std::numeric_limits<int>::max()) {
    throw ErrUserError(concat("Too many voxels in a grid of ", counts));
  }
  return counts[0] * counts[1] * counts[2];
}

void VoxelRange::refuse(const ICoord3D& v, std::source_location where) {
  throw ErrProgrammingError(concat("Voxel ", v, " is outside the grid"), where);
}

}  // namespace zem
