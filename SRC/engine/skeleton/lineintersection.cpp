#include "engine/skeleton/lineintersection.h"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "engine/skeleton/adjacency.h"

namespace zem {
namespace {

using MaybePoint = std::optional<LineIntersectionPoint>;

/// A line against the planes of one element's faces.
class ClippedLine {
public:
  ClippedLine(const CSkeletonElement& element, const CSkeletonBase& skeleton, const Coord3D& start,
              const Coord3D& end)
      : element_(element),
        skeleton_(skeleton),
        start_(start),
        end_(end),
        tolerance_(1e-11 * std::max({norm(start), norm(end), norm(skeleton.domainSize())})) {
    const auto snapped = [&](double distance) {
      return std::abs(distance) <= tolerance_ ? 0 : distance;
    };
    for (int face = 0; const COrientedPlane& plane : tet::getPlanes(element.positions())) {
      const double from = snapped(plane.distance(start)), to = snapped(plane.distance(end));
      if (from > to) entering_ = std::max(entering_, from / (from - to));
      if (from < to) leaving_ = std::min(leaving_, from / (from - to));
      distances_[face++] = {from, to};
    }
  }

  /// The alpha at which the line is past all the planes that it enters through.
  double entering() const { return entering_; }

  MaybePoint entry() const {
    return 0 <= entering_ && entering_ < 1 ? crossingAt(entering_) : std::nullopt;
  }
  MaybePoint exit() const {
    return 0 < leaving_ && leaving_ <= 1 ? crossingAt(leaving_) : std::nullopt;
  }
  /// The end point if the element holds it, and otherwise the exit.
  MaybePoint farthest() const {
    if (holds(1)) return LineIntersectionPoint(element_, nullptr, start_, end_, 1);
    return exit();
  }

private:
  double distance(int face, double alpha) const {
    return std::lerp(distances_[face][0], distances_[face][1], alpha);
  }

  bool holds(double alpha) const {
    return std::ranges::all_of(std::views::iota(0, 4),
                               [&](int face) { return distance(face, alpha) <= tolerance_; });
  }

  /// For an alpha on one of the planes. There is none if the line passes the element by.
  MaybePoint crossingAt(double alpha) const {
    if (!holds(alpha)) return std::nullopt;
    return LineIntersectionPoint(element_, &objectAt(alpha), start_, end_, alpha);
  }

  /// What the faces through that point have in common, which lacks the node opposite each.
  const CSkeletonSelectable& objectAt(double alpha) const {
    PerNode<int> nodes;
    int onFace = 0;
    for (int face = 0; face < 4; ++face) {
      if (distance(face, alpha) < -tolerance_) {
        nodes.push_back(tet::oppNode[face]);
      } else {
        onFace = face;
      }
    }
    if (nodes.size() <= 1) return element_.node(nodes.empty() ? 0 : nodes[0]);
    if (nodes.size() > 2) return getElementFace(skeleton_, element_, onFace);
    return getElementSegment(skeleton_, element_, tet::nodeNodeEdge[nodes[0]][nodes[1]]);
  }

  const CSkeletonElement& element_;
  const CSkeletonBase& skeleton_;
  Coord3D start_, end_;
  double tolerance_;
  std::array<std::array<double, 2>, 4> distances_;  // of the start and the end, outside each face
  double entering_ = -HUGE_VAL, leaving_ = HUGE_VAL;
};

/// Of equals, the first stays.
void keepFarther(MaybePoint& best, MaybePoint candidate) {
  if (candidate && (!best || candidate->alpha() > best->alpha())) best = std::move(candidate);
}

}  // namespace

MaybePoint LineIntersectionPoint::next(const CSkeletonBase& skeleton) const {
  if (done()) return std::nullopt;
  MaybePoint best;
  for (const CSkeletonElement* element : crossed_->getElements()) {
    if (traversed_.contains(element->getUid())) continue;
    keepFarther(best, ClippedLine(*element, skeleton, start_, end_).farthest());
  }
  // To leave through the same object again is to have only touched it.
  if (!best || best->crossed_ == crossed_) return std::nullopt;
  best->traversed_ = traversed_;
  return best;
}

std::ostream& operator<<(std::ostream& os, const LineIntersectionPoint& point) {
  if (point.done()) return os << "[no intersection]";
  return os << "[obj=" << *point.crossed() << ", alpha" << point.alpha()
            << ", pos=" << point.position() << ']';
}

LineIntersections lineIntersections(const CSkeletonElement& element, const CSkeletonBase& skeleton,
                                    const Coord3D& start, const Coord3D& end) {
  const ClippedLine line(element, skeleton, start, end);
  return {line.entry(), line.exit()};
}

MaybePoint startLinearXSection(const CSkeletonElement& element, const CSkeletonBase& skeleton,
                               const Coord3D& start, const Coord3D& end) {
  MaybePoint best = ClippedLine(element, skeleton, start, end).farthest();
  if (best) return best;
  for (const CSkeletonElement* neighbor : getElementNeighbors(element)) {
    const ClippedLine line(*neighbor, skeleton, start, end);
    MaybePoint point = line.farthest();
    // Only a neighbour that has the line from its very start will do.
    if (point && line.entering() < 1e-5 * point->alpha()) keepFarther(best, std::move(point));
  }
  return best;
}

}  // namespace zem
