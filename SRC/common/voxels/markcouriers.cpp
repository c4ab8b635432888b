/*
 * Walks a grid of marks and stops only at marked voxels, with settle() ending the walk for both
 * start() and next().
 */
#include "common/voxels/markcouriers.h"

#include <algorithm>
#include <ostream>

namespace zem {

void MarkedVoxelCourier::start() {
  if (done()) return;
  marks_ = mark();
  at_ = marks_.voxels().begin();
  settle();
}

void MarkedVoxelCourier::next() {
  ++at_;
  settle();
}

void MarkedVoxelCourier::settle() {
  const VoxelRange::Iterator end = marks_.voxels().end();
  // The search includes at_ itself, so next() must step on first.
  at_ = std::ranges::find_if(at_, end, [this](const ICoord3D& v) { return marks_[v]; });
  if (at_ != end) return;
  setDone();
  marks_.free();
}

void MarkedVoxelCourier::print(std::ostream& os) const { os << name_ << "()"; }

}  // namespace zem
