/*
 * Tests nodes against the six sides of the box and derives the answers from one bit set indexed by
 * side id. outerFacesOf fills it through the three-argument onOuterFace; the other queries take
 * its lowest bits, intersect two sets or ask for any bit. Nothing is stored, so answers follow the
 * nodes' present positions.
 */
#include "engine/skeleton/domainbox.h"

#include <algorithm>
#include <bit>
#include <ostream>

namespace zem {
namespace {

// An empty set gives the width of the word, beyond the last id, hence OUTERFACE_NONE.
OuterFaceID firstOf(std::bitset<6> sides) {
  return outerFaceNameFromID(std::countr_zero(sides.to_ulong()));
}

// One side must hold all of a part's nodes: a segment between two sides, through the interior,
// fails.
bool allExterior(const CSkeletonBase& skeleton, const auto& parts) {
  return std::ranges::all_of(
      parts, [&](const auto* part) { return outerFacesOf(skeleton, part->getNodes()).any(); });
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const OuterFaceID& side) { return os << side.name; }

std::ostream& operator<<(std::ostream& os, const OuterEdgeID& edge) {
  return os << '(' << edge.face1 << ", " << edge.face2 << ')';
}

bool onOuterFace(const CSkeletonBase& skeleton, const OuterFaceID& side, NodeSpan nodes) {
  return std::ranges::all_of(
      nodes, [&](const CSkeletonNode* node) { return side.contains(node->position(), skeleton); });
}

std::bitset<6> outerFacesOf(const CSkeletonBase& skeleton, NodeSpan nodes) {
  std::bitset<6> sides;
  for (const OuterFaceID& side : outerFaces) sides[side.id] = onOuterFace(skeleton, side, nodes);
  return sides;
}

OuterFaceID onOuterFace(const CSkeletonBase& skeleton, NodeSpan nodes) {
  return firstOf(outerFacesOf(skeleton, nodes));
}

OuterEdgeID onOuterEdge(const CSkeletonBase& skeleton, NodeSpan nodes) {
  std::bitset<6> sides = outerFacesOf(skeleton, nodes);
  if (sides.count() < 2) return OUTEREDGE_NONE;
  const OuterFaceID first = firstOf(sides);
  // reset() clears the bit in place, so `first` is read beforehand. Bits 0, 2 and 4, a node at the
  // origin, give (xmin, ymin).
  return {first, firstOf(sides.reset(first.id))};
}

OuterFaceID onSameOuterFace(const CSkeletonBase& skeleton, NodeSpan nodes1, NodeSpan nodes2) {
  return firstOf(outerFacesOf(skeleton, nodes1) & outerFacesOf(skeleton, nodes2));
}

bool checkExteriorSegments(const CSkeletonBase& skeleton,
                           std::span<CSkeletonSegment* const> segments) {
  return allExterior(skeleton, segments);
}

bool checkExteriorFaces(const CSkeletonBase& skeleton, std::span<CSkeletonFace* const> faces) {
  return allExterior(skeleton, faces);
}

}  // namespace zem
