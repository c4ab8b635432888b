// The proper rotations that map a crystal of each symmetry class onto itself.
#pragma once

#include <vector>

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

/// The identity first.
using RotationSet = std::vector<Matrix3>;

/// Null for a value outside the enumeration. Safe from any thread.
const RotationSet* getEquivalentRotations(AnisoCrystalSymmetry symmetry);

}  // namespace zem
