/*
 * Follows a segment voxel by voxel: it compares the fractions at which the segment leaves the
 * current layer on each axis, and steps along the axis that comes first. SegmentWalk settles end
 * voxels, direction and tie order once, and step() then updates one axis at a time.
 * TransitionPointIterator drives such a walk past the steps that keep the category, and the
 * microstructure's methods build their answers on these two.
 */
#include "common/voxels/segmentwalk.h"

#include <cmath>
#include <limits>

#include <boost/container/flat_map.hpp>

namespace zem {
namespace {

constexpr int X = 0, Y = 1, Z = 2;
constexpr double never = std::numeric_limits<double>::infinity();
/// What rounding may do to a point, as a fraction of the box's side.
constexpr double rounding = 64 * std::numeric_limits<double>::epsilon();

/// A physical point in voxel coordinates, exactly on each face that only rounding keeps it from.
Coord3D snapped(const CMicrostructure& microstructure, const Coord3D& point) {
  const Coord3D q = microstructure.physical2Pixel(point);
  if (!isFinite(q)) throw ErrProgrammingError(concat("A segment cannot end at ", point));
  return Coord3D::generate([&](int i) {
    // On an axis of 100 voxels the tolerance is about 1.4e-12, so 3.0000000000001 becomes exactly
    // 3, and endVoxel can treat it as a face.
    const double face = std::round(q[i]);
    return std::abs(q[i] - face) <= rounding * microstructure.sizeInPixels()[i] ? face : q[i];
  });
}

ICoord3D endVoxel(const Coord3D& end, const Coord3D& otherEnd, const ICoord3D& counts) {
  return ICoord3D::generate([&](int i) {
    // An end at 3 is in voxel 2 if the other end is lower, and in voxel 3 if it is higher or
    // level; 3.4 is in voxel 3 either way.
    const double index = otherEnd[i] < end[i] ? std::ceil(end[i]) - 1 : std::floor(end[i]);
    return static_cast<int>(std::max(0.0, std::min(index, counts[i] - 1.0)));
  });
}

/// The axis along which the walk goes up, given the segment's lengths and steps on each axis.
int mainAxis(const Coord3D& length, const ICoord3D& steps) {
  if (std::ranges::count(steps, 0) == 0) {
    int m = X;
    for (const int a : {Y, Z}) {
      // Steps count as well as length: with length 2.5 and 2 steps on X, and length 2.2 and 3
      // steps on Y, Y takes over because 3 exceeds 2.5.
      const double reach = std::max<double>(length[m], steps[m]);
      if (length[a] > reach || steps[a] > reach || (steps[a] == reach && length[m] < length[a])) {
        m = a;
      }
    }
    return m;
  }
  // Within one layer of voxels: the longest axis that has steps. Z wins a tie, then X.
  return std::ranges::max({Z, X, Y}, {}, [&](int a) { return steps[a] > 0 ? length[a] : -1; });
}

/// Steps up come before the main one and steps down after it, so ties go by the higher voxels.
std::array<int, 3> tieOrder(int m, const Coord3D& length, const ICoord3D& move) {
  const int s = m == X   ? (length[Y] > length[Z] ? Y : Z)
                : m == Y ? (length[Z] > length[X] ? Z : X)
                         : (length[Y] >= length[X] ? Y : X);
  const int t = X + Y + Z - m - s;
  if (move[s] > 0) return move[t] > 0 ? std::array{s, t, m} : std::array{s, m, t};
  return move[t] > 0 ? std::array{t, m, s} : std::array{m, t, s};
}

}  // namespace

SegmentWalk::SegmentWalk(const CMicrostructure& microstructure, const Coord3D& c0,
                         const Coord3D& c1)
    : first_(snapped(microstructure, c0)),
      last_(snapped(microstructure, c1)),
      voxel_(endVoxel(first_, last_, microstructure.sizeInPixels())),
      lastVoxel_(endVoxel(last_, first_, microstructure.sizeInPixels())) {
  microstructure.voxels().require(voxel_);  // a grid may have none

  const auto length = Coord3D::generate([&](int i) { return std::abs(last_[i] - first_[i]); });
  const auto steps = ICoord3D::generate([&](int i) { return std::abs(lastVoxel_[i] - voxel_[i]); });
  const int m = mainAxis(length, steps);
  reversed_ = lastVoxel_[m] < voxel_[m];
  if (reversed_) {
    std::swap(first_, last_);
    std::swap(voxel_, lastVoxel_);
  }
  tieOrder_ = tieOrder(m, length, lastVoxel_ - voxel_);
  // The tolerance in voxels becomes a fraction when divided by the main length; the floor of 1
  // avoids dividing by zero when both ends coincide.
  tieWidth_ = rounding * std::ranges::max(microstructure.sizeInPixels()) / std::max(length[m], 1.0);
  exits_ = Coord3D::generate([this](int axis) { return exitFraction(axis); });
}

double SegmentWalk::exitFraction(int axis) const {
  if (voxel_[axis] == lastVoxel_[axis]) return never;
  const int face = voxel_[axis] < lastVoxel_[axis] ? voxel_[axis] + 1 : voxel_[axis];
  // From 0.5 to 3.5, voxel 0 is left at (1 - 0.5) / 3 = 1/6. The divisor is not zero, because
  // equal coordinates would have given both ends the same voxel.
  return (face - first_[axis]) / (last_[axis] - first_[axis]);
}

bool SegmentWalk::step() {
  if (voxel_ == lastVoxel_) return false;
  const double soonest = std::ranges::min(exits_);
  // An axis that has arrived has an infinite exit and is not picked, so each step brings the walk
  // one voxel nearer to lastVoxel_.
  entryAxis_ =
      *std::ranges::find_if(tieOrder_, [&](int a) { return exits_[a] <= soonest + tieWidth_; });
  // A tie may take the slightly later exit first; the maximum keeps the fraction from falling when
  // the earlier one follows.
  fraction_ = std::max(fraction_, exits_[entryAxis_]);
  voxel_[entryAxis_] += voxel_[entryAxis_] < lastVoxel_[entryAxis_] ? 1 : -1;
  exits_[entryAxis_] = exitFraction(entryAxis_);
  return true;
}

Coord3D SegmentWalk::entryPoint() const {
  Coord3D point = first_ + fraction_ * (last_ - first_);
  const bool downwards = last_[entryAxis_] < first_[entryAxis_];
  // The entry axis gets the whole number of the face itself, which interpolation might miss by
  // rounding: the lower face going up, the upper one going down.
  point[entryAxis_] = downwards ? voxel_[entryAxis_] + 1 : voxel_[entryAxis_];
  return point;
}

TransitionPointIterator::TransitionPointIterator(const CMicrostructure& microstructure,
                                                 const Coord3D& c0, const Coord3D& c1)
    : walk_(microstructure, c0, c1), categories_(microstructure.getCategoryMap()) {
  ++*this;
}

TransitionPointIterator& TransitionPointIterator::operator++() {
  previousCategory_ = categories_[walk_.voxel()];
  do {
    done_ = !walk_.step();
  } while (!done_ && categories_[walk_.voxel()] == previousCategory_);
  return *this;
}

VoxelChain CMicrostructure::segmentPixels(const Coord3D& c0, const Coord3D& c1) const {
  SegmentWalk walk(*this, c0, c1);
  VoxelChain chain{{walk.voxel()}, walk.reversed()};
  while (walk.step()) chain.voxels.push_back(walk.voxel());
  return chain;
}

std::optional<Coord3D> CMicrostructure::transitionPoint(const Coord3D& c0,
                                                        const Coord3D& c1) const {
  TransitionPointIterator transition(*this, c0, c1);
  if (transition.done()) return {};
  // The point has to be read before the next line moves the walk on. A second transition leaves no
  // single answer, so the result is empty, as it is with none.
  const Coord3D point = pixel2Physical(*transition);
  if (!(++transition).done()) return {};
  // The way to voxel coordinates and back rounds, and would take a point off a side of the box.
  return Coord3D::generate(
      [&](int i) { return std::clamp(point[i], std::min(c0[i], c1[i]), std::max(c0[i], c1[i])); });
}

std::pair<double, int> CMicrostructure::edgeHomogeneityCat(const Coord3D& c0,
                                                           const Coord3D& c1) const {
  boost::container::small_flat_map<int, double, 16> shares;
  double walked = 0;
  for (TransitionPointIterator transition(*this, c0, c1);; ++transition) {
    // With category 1 up to 0.3, 2 up to 0.8 and 1 again to the end, both sum to 0.5. The last
    // piece is added before the loop ends, with fraction() then 1.
    shares[transition.previousCategory()] += transition.fraction() - walked;
    walked = transition.fraction();
    if (transition.done()) break;
  }
  std::pair<double, int> dominant{-1, 0};
  for (const auto& [category, share] : shares) {
    // Categories come in ascending order, so in such a tie the lower one stays; a later one must
    // lead by more than rounding.
    if (share > dominant.first + rounding) dominant = {std::min(share, 1.0), category};
  }
  return dominant;
}

}  // namespace zem
