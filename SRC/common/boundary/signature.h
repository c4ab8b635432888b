// Signatures: which of the eight voxels round a lattice point belong to a set.
#pragma once

#include <string>

#include "common/values/coord.h"

namespace zem {

/// Bit dx + 2 dy + 4 dz stands for the voxel (x - 1 + dx, y - 1 + dy, z - 1 + dz) at the lattice
/// point (x, y, z).
using VoxelSignature = unsigned char;

/// The signatures of one voxel, named by dx, dy and dz.
inline constexpr VoxelSignature vox000 = 1, vox100 = 2, vox010 = 4, vox110 = 8;
inline constexpr VoxelSignature vox001 = 16, vox101 = 32, vox011 = 64, vox111 = 128;

/// "voxelNONE", "voxelALL", or the voxels' names in the order of their bits: "vox000|vox110".
const std::string& printSig(VoxelSignature signature);

/// From the lattice point towards the centre of a signature's only voxel; each component is ±1.
ICoord3D singleVoxelOffset(VoxelSignature voxel);

/// The inverse of singleVoxelOffset.
constexpr VoxelSignature voxelAtOffset(const ICoord3D& offset) {
  return 1 << ((offset[0] > 0) + 2 * (offset[1] > 0) + 4 * (offset[2] > 0));
}

}  // namespace zem
