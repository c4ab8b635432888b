/*
 * Applies a rotation to vectors, signatures and directions, using just the images of the three
 * reference axes.
 */
#include "common/boundary/voxrot.h"

#include <algorithm>
#include <ostream>

#include "common/runtime/zemerror.h"

namespace zem {

VoxelEdgeDirection::VoxelEdgeDirection(const Coord3D& v)
    : axis(std::ranges::find_if(v, [](double c) { return c != 0; }) - v.begin()) {
  // The search gives 3 when no component differs from zero. For (0, -2, 5) it gives axis 1, and
  // the direction is -1.
  if (axis == 3) throw ErrProgrammingError("The zero vector has no direction.");
  dir = v[axis] > 0 ? 1 : -1;
}

std::ostream& operator<<(std::ostream& os, VoxelEdgeDirection direction) {
  if (std::ranges::find(allDirs, direction) == allDirs.end()) {
    return os << "VoxelEdgeDirection(" << direction.axis << ',' << direction.dir << ')';
  }
  return os << (direction.dir > 0 ? "pos" : "neg") << "XYZ"[direction.axis];
}

ICoord3D VoxRot::toActual(const ICoord3D& reference) const {
  ICoord3D actual;
  // With the images posY, negX and posZ, (1, 2, 3) becomes (-2, 1, 3).
  for (int k = 0; k < 3; ++k) actual[images_[k].axis] = images_[k].dir * reference[k];
  return actual;
}

VoxelSignature VoxRot::toActual(VoxelSignature reference) const {
  VoxelSignature actual = 0;
  for (int voxel = vox000; voxel <= vox111; voxel *= 2) {
    // Each voxel is turned as its offset of ±1s. Under the same images vox100, at (1, -1, -1),
    // goes to (1, 1, -1), which is vox110.
    if (reference & voxel) actual |= voxelAtOffset(toActual(singleVoxelOffset(voxel)));
  }
  return actual;
}

VoxelEdgeDirection VoxRot::toReference(VoxelEdgeDirection actual) const {
  for (int k = 0; k < 3; ++k) {
    if (images_[k].axis == actual.axis) return {k, images_[k].dir * actual.dir};
  }
  // Reached only if no image lies on the wanted axis, which the unchecked constructor allows.
  throw ErrProgrammingError("VoxRot::toReference failed!");
}

std::ostream& operator<<(std::ostream& os, const VoxRot& rot) {
  return os << '[' << rot.images_[0] << ',' << rot.images_[1] << ',' << rot.images_[2] << ']';
}

}  // namespace zem
