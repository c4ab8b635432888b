// The proper rotations that map a crystal of each symmetry class onto itself.
#pragma once

#include <span>

#include "common/values/matrix3.h"

namespace zem {

/// By the point group of its rotations. The last two list the identity alone.
enum class AnisoCrystalSymmetry {
  tetragonal,    // 422, the four-fold axis along z
  hexagonal,     // 622, the six-fold axis along z
  cubic,         // 432
  trigonal,      // 32, the three-fold axis along z and a two-fold one along y
  orthorhombic,  // 222
  unlisted,
  unlistedToo,
};

/// The identity first. Empty for a value outside the enumeration. Safe from any thread.
std::span<const Matrix3> getEquivalentRotations(AnisoCrystalSymmetry symmetry);

}  // namespace zem
