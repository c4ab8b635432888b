// What a PixelSet finds by looking round its voxels: despeckle, elkcepsed, expand and shrink.

#include <cmath>
#include <cstdint>
#include <limits>

#include "common/runtime/parallel.h"
#include "common/voxels/boolarray.h"
#include "common/voxels/cmicrostructure.h"
#include "common/voxels/pixelset.h"

namespace zem {
namespace {

/// One value for the members, and another for the rest of the set's grid.
template <class T>
Array<T> painted(const PixelSet& set, T member, T other) {
  Array<T> values(set.sizeInPixels(), other);
  for (const ICoord3D& v : set.members()) values[v] = member;
  return values;
}

/// The test of whether a voxel is active in the set's microstructure.
auto activityFor(const PixelSet& set) {
  const CMicrostructure* ms = set.getMicrostructure();
  return [ms, all = !ms || ms->allActive()](const ICoord3D& v) { return all || ms->isActive(v); };
}

/// Replaces each value by compute(line, i), where `line` holds the old values of the voxels in line
/// with it and i is its place among them: first along x, then along y, then along z.
template <class T, class Compute>
void filterAlongEachAxis(Array<T>& values, const Compute& compute) {
  const ICoord3D counts = values.size();
  for (const std::array<int, 3>& axes : {std::array{0, 1, 2}, {1, 0, 2}, {2, 0, 1}}) {
    const int along = axes[0], beside = axes[1], layer = axes[2];
    parallelFor(counts[layer], 4, [&](std::size_t index) {
      std::vector<T> line(counts[along]);
      ICoord3D v;
      v[layer] = static_cast<int>(index);
      for (v[beside] = 0; v[beside] < counts[beside]; ++v[beside]) {
        for (v[along] = 0; v[along] < counts[along]; ++v[along]) line[v[along]] = values[v];
        for (v[along] = 0; v[along] < counts[along]; ++v[along]) {
          values[v] = compute(line, v[along]);
        }
      }
    });
  }
}

/// For each voxel, the number of members in the block of 27 round it, itself included.
Array<std::uint8_t> blockCounts(const PixelSet& set) {
  Array<std::uint8_t> counts = painted<std::uint8_t>(set, 1, 0);
  filterAlongEachAxis(counts, [](const auto& line, int i) {
    return (i > 0 ? line[i - 1] : 0) + line[i] + (i + 1 < std::ssize(line) ? line[i + 1] : 0);
  });
  return counts;
}

/// The block of 27 round a voxel, as far as it is in the grid.
VoxelRange blockRound(const ICoord3D& v, const ICoord3D& counts) {
  return VoxelRange({ICoord3D::generate([&](int i) { return std::max(v[i] - 1, 0); }),
                     ICoord3D::generate([&](int i) { return std::min(v[i] + 2, counts[i]); })});
}

/// The voxels across the set's surface that are within `radius` of a member, or, if `fromMembers`
/// is false, of a voxel that is no member. A squared distance is a sum over the axes, so its least
/// value can be found one axis at a time.
BoolArray shell(const PixelSet& set, double radius, bool fromMembers) {
  if (!(radius >= 0)) throw ErrUserError("The radius must not be negative.");
  constexpr double largest = std::numeric_limits<int>::max() / 4.0;
  const int beyond = static_cast<int>(std::min(radius * radius, largest)) + 1;

  Array<int> squares = fromMembers ? painted(set, 0, beyond) : painted(set, beyond, 0);
  filterAlongEachAxis(squares, [](const std::vector<int>& line, int i) {
    const int above = static_cast<int>(line.size()) - 1 - i;
    int least = line[i];
    for (int k = 1; k * k < least && k <= std::max(i, above); ++k) {
      if (k <= i) least = std::min(least, line[i - k] + k * k);
      if (k <= above) least = std::min(least, line[i + k] + k * k);
    }
    return least;
  });

  BoolArray marks(set.sizeInPixels());
  std::ranges::transform(squares.values(), marks.values().begin(),
                         [beyond](int square) { return 0 < square && square < beyond; });
  return marks;
}

}  // namespace

BoolArray PixelSet::despeckle(int n) const {
  const int needed = std::max(n, 1);  // a voxel that touches no member is never looked at
  const auto isActive = activityFor(*this);
  const Array<bool> isMember = painted(*this, true, false);
  Array<std::uint8_t> neighbors = blockCounts(*this);

  BoolArray added(size_);
  std::vector<ICoord3D> uncounted;  // added, but not yet known to their neighbours
  const auto examine = [&](const ICoord3D& v) {
    if (neighbors[v] < needed || isMember[v] || added[v] || !isActive(v)) return;
    added[v] = true;
    uncounted.push_back(v);
  };
  for (const ICoord3D seed : added.voxels()) {
    examine(seed);
    while (!uncounted.empty()) {
      const VoxelRange block = blockRound(uncounted.back(), size_);
      uncounted.pop_back();
      for (const ICoord3D v : block) {
        ++neighbors[v];
        examine(v);
      }
    }
  }
  return added;
}

BoolArray PixelSet::elkcepsed(int n) const {
  const auto isActive = activityFor(*this);
  const Array<bool> isMember = painted(*this, true, false);
  Array<std::uint8_t> remaining = blockCounts(*this);

  BoolArray removed(size_);
  std::vector<ICoord3D> uncounted;  // removed, but not yet missed by their neighbours
  const auto examine = [&](const ICoord3D& v) {
    if (!isMember[v] || removed[v] || remaining[v] - 1 >= n) return;
    removed[v] = true;
    uncounted.push_back(v);
  };
  // An inactive member is examined only in its turn, so the order of the turns matters.
  for (const ICoord3D& turn : members()) {
    examine(turn);
    while (!uncounted.empty()) {
      const VoxelRange block = blockRound(uncounted.back(), size_);
      uncounted.pop_back();
      for (const ICoord3D v : block) {
        --remaining[v];
        if (v < turn && isActive(v)) examine(v);
      }
    }
  }
  return removed;
}

BoolArray PixelSet::expand(double radius) const {
  const auto isActive = activityFor(*this);
  BoolArray added = shell(*this, radius, true);
  for (const ICoord3D v : added.voxels()) added[v] = added[v] && isActive(v);
  return added;
}

BoolArray PixelSet::shrink(double radius) const { return shell(*this, radius, false); }

}  // namespace zem
