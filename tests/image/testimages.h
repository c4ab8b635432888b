// Small images for the tests.
#pragma once

#include <random>

#include "image/zemimage3d.h"

namespace zem {

/// Voxels of unit size, whose channels are random multiples of 255 / (levels - 1).
inline std::unique_ptr<ZEMImage3D> randomImage(const ICoord3D& counts, unsigned levels = 256) {
  std::mt19937 random(1);
  std::vector<unsigned char> bytes(3 * voxelCount(counts));
  for (unsigned char& byte : bytes) byte = random() % levels * (255 / (levels - 1));
  return newImageFromData("random", {-1, -1, -1}, counts, bytes);
}

/// One row of voxels.
inline std::unique_ptr<ZEMImage3D> rowImage(const std::vector<unsigned char>& bytes) {
  return newImageFromData("row", {1, 1, 1}, {static_cast<int>(bytes.size()) / 3, 1, 1}, bytes);
}

inline std::vector<unsigned char> bytesOf(const ZEMImage3D& image) {
  return {image.getPixels().begin(), image.getPixels().end()};
}

}  // namespace zem
