// The six directions of the voxel lattice, and the rotations that take it into itself.
#pragma once

#include <array>
#include <iosfwd>

#include "common/boundary/signature.h"
#include "common/values/coord.h"

namespace zem {

/// A direction in which an edge can leave a lattice point.
struct VoxelEdgeDirection {
  constexpr VoxelEdgeDirection(int axis, int dir) : axis(axis), dir(dir) {}
  /// The direction of the first component that is not zero.
  explicit VoxelEdgeDirection(const Coord3D& v);

  constexpr VoxelEdgeDirection reverse() const { return {axis, -dir}; }
  /// 1 if a lies further in this direction than b, -1 if less far, and otherwise 0.
  constexpr int compare(const ICoord3D& a, const ICoord3D& b) const {
    return dir * ((a[axis] > b[axis]) - (a[axis] < b[axis]));
  }

  friend constexpr bool operator==(VoxelEdgeDirection, VoxelEdgeDirection) = default;

  int axis;  ///< 0, 1 or 2
  int dir;   ///< 1 or -1
};

inline constexpr VoxelEdgeDirection posX{0, 1}, posY{1, 1}, posZ{2, 1};
inline constexpr VoxelEdgeDirection negX{0, -1}, negY{1, -1}, negZ{2, -1};
inline constexpr std::array allDirs{posX, negX, posY, negY, posZ, negZ};

/// Writes the constant's name, such as posX.
std::ostream& operator<<(std::ostream& os, VoxelEdgeDirection direction);

/// A proper rotation of the cube, from a shape's reference orientation to its actual one.
class VoxRot {
public:
  /// From the images of +x, +y and +z. Not checked.
  constexpr VoxRot(VoxelEdgeDirection x, VoxelEdgeDirection y, VoxelEdgeDirection z)
      : images_{x, y, z} {}

  constexpr VoxelEdgeDirection toActual(VoxelEdgeDirection reference) const {
    return reference.dir == 1 ? images_[reference.axis] : images_[reference.axis].reverse();
  }
  ICoord3D toActual(const ICoord3D& reference) const;
  VoxelSignature toActual(VoxelSignature reference) const;
  VoxelEdgeDirection toReference(VoxelEdgeDirection actual) const;

  /// Writes [posX,posY,posZ].
  friend std::ostream& operator<<(std::ostream& os, const VoxRot& rot);

private:
  std::array<VoxelEdgeDirection, 3> images_;
};

}  // namespace zem
