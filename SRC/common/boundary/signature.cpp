/*
 * Turns signatures into names, and the signature of a lone voxel into its offset, reading each bit
 * number as three binary digits with x lowest.
 */
#include "common/boundary/signature.h"

#include <array>
#include <bit>

#include "common/runtime/zemerror.h"

namespace zem {
namespace {

std::string nameOf(int signature) {
  if (signature == 0) return "voxelNONE";
  if (signature == 255) return "voxelALL";
  std::string name;
  for (int bit = 0; bit < 8; ++bit) {
    if (signature >> bit & 1) {
      // Bit 3 is binary 011, which reads x first as vox110.
      name += concat(name.empty() ? "vox" : "|vox", bit & 1, bit >> 1 & 1, bit >> 2);
    }
  }
  return name;
}

}  // namespace

const std::string& printSig(VoxelSignature signature) {
  static const auto names = [] {
    std::array<std::string, 256> all;
    for (int i = 0; i < 256; ++i) all[i] = nameOf(i);
    return all;
  }();
  return names[signature];
}

ICoord3D singleVoxelOffset(VoxelSignature voxel) {
  // An empty signature must stop here too, as its count of trailing zeros is no voxel's bit.
  if (!std::has_single_bit(voxel)) {
    throw ErrProgrammingError("Unexpected argument to singleVoxelOffset!");
  }
  const int bit = std::countr_zero(voxel);
  return ICoord3D::generate([&](int axis) { return bit >> axis & 1 ? 1 : -1; });
}

}  // namespace zem
