/*
 * Delivers voxels from a list that start() obtains from list() and moveTo() steps through, until
 * the index reaches its end.
 */
#include "common/voxels/listcouriers.h"

#include <algorithm>
#include <iterator>
#include <ostream>

#include "common/voxels/boolarray.h"

namespace zem {

void VoxelListCourier::start() {
  if (done()) return;
  voxels_ = list();
  moveTo(0);
}

void VoxelListCourier::moveTo(std::size_t index) {
  at_ = index;
  // An empty list fails this at index 0, so start() alone finishes the courier.
  if (at_ < voxels_.size()) return;
  setDone();
  voxels_ = std::vector<ICoord3D>();  // gives the memory back
}

void PointSelection::print(std::ostream& os) const { os << "PointSelection(" << voxel_ << ')'; }

void PointlessSelection::print(std::ostream& os) const { os << "PointlessSelection()"; }

void GroupSelection::print(std::ostream& os) const {
  os << "GroupSelection(" << set_.require("pixel set").len() << ')';
}

std::vector<ICoord3D> IntersectSelection::list() const {
  BoolArray delivered(set_.sizeInPixels());
  other_.require("inner courier").walk([&](const ICoord3D& v) {
    // The test keeps a voxel outside the set's grid from being used as an index.
    if (delivered.contains(v)) delivered[v] = true;
  });
  std::vector<ICoord3D> common;
  // Going through the members keeps their order, and a voxel delivered twice still counts once.
  std::ranges::copy_if(set_.members(), std::back_inserter(common),
                       [&](const ICoord3D& v) { return delivered[v]; });
  return common;
}

void IntersectSelection::print(std::ostream& os) const {
  os << "IntersectSelection(" << this << ", " << set_.len() << ')';
}

}  // namespace zem
