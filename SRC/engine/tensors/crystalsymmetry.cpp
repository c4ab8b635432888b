/*
 * Expands short lists of turns into rotation matrices, one set per symmetry class, and hands out
 * pointers to them. The sets are built together in one table, which getEquivalentRotations indexes
 * by the enumeration's value.
 */
#include "engine/tensors/crystalsymmetry.h"

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "common/runtime/madeatfirstuse.h"

namespace zem {
namespace {

/// A right-handed turn of vectors, so 90° about z takes x to y.
struct Turn {
  double degrees;
  Coord3D axis;
};

constexpr double h = 0.5, s = std::numbers::sqrt3 / 2;
constexpr Coord3D x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};

// The rotations after the identity, in the order in which each group lists them.
// clang-format off
const std::vector<Turn> turns422{
    {180, y}, {180, x}, {180, z}, {-90, z}, {90, z}, {180, {1, 1, 0}}, {180, {1, -1, 0}}};
const std::vector<Turn> turns622{
    {-120, z}, {120, z}, {-60, z}, {180, z}, {60, z},
    {180, {-h, s, 0}}, {180, x}, {180, {h, s, 0}}, {180, {s, h, 0}}, {180, y}, {180, {s, -h, 0}}};
const std::vector<Turn> turns432{
    {120, {1, 1, 1}},  {-120, {1, 1, 1}},  {120, {-1, 1, 1}},  {120, {1, -1, 1}},
    {120, {1, 1, -1}}, {-120, {1, 1, -1}}, {-120, {-1, 1, 1}}, {-120, {1, -1, 1}},
    {180, y},          {180, z},           {180, x},           {180, {1, 0, -1}},
    {180, {1, 0, 1}},  {90, y},            {-90, y},           {180, {0, 1, -1}},
    {90, x},           {-90, x},           {180, {0, 1, 1}},   {180, {1, -1, 0}},
    {-90, z},          {180, {1, 1, 0}},   {90, z}};
const std::vector<Turn> turns32{{-120, z}, {120, z}, {180, {s, h, 0}}, {180, y}, {180, {s, -h, 0}}};
const std::vector<Turn> turns222{{180, y}, {180, z}, {180, x}};
// clang-format on

/// Every entry of these rotations is 0, ±1/2, ±√3/2 or ±1: the nearest of those, exactly.
double snapped(double entry) {
  for (const double exact : {0.0, h, s, 1.0}) {
    if (std::abs(std::abs(entry) - exact) < 1e-9) return std::copysign(exact, entry);
  }
  return entry;
}

// The result has one matrix more than the list has turns: the 23 of turns432 give 24, and an empty
// list gives the identity alone.
RotationSet rotations(const std::vector<Turn>& turns) {
  RotationSet set{Matrix3::identity()};
  for (const auto& [degrees, axis] : turns) {
    // Axes such as {1, 1, 1} are listed unnormalized, so they are scaled to unit length here.
    Matrix3 r = rotateAboutAxis(degrees * std::numbers::pi / 180, axis / norm(axis));
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) r(i, j) = snapped(r(i, j));
    }
    set.push_back(r);
  }
  return set;
}

/// By AnisoCrystalSymmetry.
using Symmetries = std::array<RotationSet, 7>;

// The order must match AnisoCrystalSymmetry, whose values index this array; swapping two entries
// would give crystals the wrong rotations.
Symmetries makeSymmetries() {
  return {rotations(turns422), rotations(turns622), rotations(turns432), rotations(turns32),
          rotations(turns222), rotations({}),       rotations({})};
}

MadeAtFirstUse<Symmetries> symmetries(&makeSymmetries);

}  // namespace

const RotationSet* getEquivalentRotations(AnisoCrystalSymmetry symmetry) {
  // A negative value becomes a very large index in this conversion, so the single comparison below
  // rejects it too.
  const auto index = static_cast<std::size_t>(symmetry);
  // The pointer leads into the shared table, so the caller must not delete it.
  return index < symmetries->size() ? &(*symmetries)[index] : nullptr;
}

}  // namespace zem
