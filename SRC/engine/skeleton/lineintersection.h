// Following a straight line through a skeleton, element by element.
//
//   auto point = startLinearXSection(*enclosingElement(skeleton, a), skeleton, a, b);
//   while (point && !point->done()) {
//     point->addTraversedElement(point->getElement());
//     point = point->next(skeleton);
//   }
//
// A point counts as on a face within about 1e-11 of the size of the coordinates, so that a line
// which is meant to pass through an edge or a node does, however its ends were rounded.
#pragma once

#include <iosfwd>
#include <optional>

#include <boost/container/flat_set.hpp>

#include "engine/skeleton/cskeletonbase.h"

namespace zem {

/// Where the line from `start` to `end` crosses the surface of an element, or ends in it.
class LineIntersectionPoint {
public:
  /// A call from Python takes the hold of its skeleton's microstructure, which its pointer string
  /// carries from the call that handed it out: a walk reads the skeleton's elements. Adding an
  /// element to those traversed changes the point alone.
  static constexpr bool heldThroughOwner = true;
  static constexpr bool changesOnlyItself = true;
  static constexpr unsigned holdParts = Hold::skeletons;

  /// The face, segment or node that is crossed is null for the end point.
  LineIntersectionPoint(const CSkeletonElement& element, const CSkeletonSelectable* crossed,
                        const Coord3D& start, const Coord3D& end, double alpha)
      : element_(&element), crossed_(crossed), start_(start), end_(end), alpha_(alpha) {}

  /// In a walk, the one that the line runs through before this point.
  const CSkeletonElement& getElement() const { return *element_; }
  /// What one that Python is handed depends on: the crossed objects go with the element's skeleton.
  const CSkeletonElement* owner() const { return element_; }
  const CSkeletonSelectable* crossed() const { return crossed_; }
  /// 0 at the start and 1 at the end.
  double alpha() const { return alpha_; }
  Coord3D position() const { return done() ? end_ : start_ + alpha_ * (end_ - start_); }
  /// Whether this is the end point.
  bool done() const { return !crossed_; }

  /// Keeps the rest of the walk out of that element.
  void addTraversedElement(const CSkeletonElement& element) { traversed_.insert(element.getUid()); }
  /// The farthest that an element of the crossed object takes the line. There is none after the end
  /// point, or where the line leaves the skeleton.
  std::optional<LineIntersectionPoint> next(const CSkeletonBase& skeleton) const;

private:
  const CSkeletonElement* element_;
  const CSkeletonSelectable* crossed_;
  Coord3D start_, end_;
  double alpha_;
  boost::container::flat_set<uidtype> traversed_;
};

std::ostream& operator<<(std::ostream& os, const LineIntersectionPoint& point);

struct LineIntersections {
  std::optional<LineIntersectionPoint> entry;  ///< may be at the start, but not at the end
  std::optional<LineIntersectionPoint> exit;   ///< may be at the end, but not at the start
};
LineIntersections lineIntersections(const CSkeletonElement& element, const CSkeletonBase& skeleton,
                                    const Coord3D& start, const Coord3D& end);

/// The first point of a walk, from an element that holds the start. If the line leaves that one at
/// once, the point is in a neighbour, and there is none if it leaves the skeleton at once.
std::optional<LineIntersectionPoint> startLinearXSection(const CSkeletonElement& element,
                                                         const CSkeletonBase& skeleton,
                                                         const Coord3D& start, const Coord3D& end);

}  // namespace zem
