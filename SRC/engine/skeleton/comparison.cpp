/*
 * Looks for the first difference between two skeletons and describes it in a text, where an empty
 * text means that none was found. The checks run from cheap totals to node indices, then
 * positions, then boundaries, and each stage runs only if the earlier ones found nothing. That
 * order matters, because later stages rely on counts that earlier ones have found equal.
 */
#include "engine/skeleton/comparison.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "engine/skeleton/boundaries/boundarytable.h"
#include "engine/skeleton/cskeletonbase.h"

namespace zem {
namespace {

std::string compareSizes(const CSkeletonBase& a, const CSkeletonBase& b) {
  // Sizes and volumes have to be exactly equal; the tolerance given to compare() applies to node
  // positions alone.
  if (a.domainSize() != b.domainSize()) return "Size mismatch";
  if (a.volume() != b.volume()) return "Volume mismatch";
  // Only the first text ends in a blank.
  for (const auto& [text, inA, inB] : {
           std::tuple("Element count mismatch ", a.nelements(), b.nelements()),
           std::tuple("Face count mismatch", a.nfaces(), b.nfaces()),
           std::tuple("Segment count mismatch", a.nsegments(), b.nsegments()),
           std::tuple("Node count mismatch", a.nnodes(), b.nnodes()),
       }) {
    if (inA != inB) return concat(text, inA, ' ', inB);
  }
  return {};
}

/// The node indices of each object, whatever the order of the objects.
std::vector<PerNode<int>> connectivity(const auto& objects) {
  std::vector<PerNode<int>> lists;
  lists.reserve(objects.size());
  for (const auto* object : objects) lists.push_back(object->getNodeIndices());
  // Sorting removes the order of the objects: {1,2},{0,1} and {0,1},{1,2} both become {0,1},{1,2}.
  // The indices within each list stay in the order in which getNodeIndices() gave them.
  std::sort(lists.begin(), lists.end());
  return lists;
}

std::string compareConnectivity(const CSkeletonBase& a, const CSkeletonBase& b) {
  const auto differ = [&](auto objects) {
    return connectivity((a.*objects)()) != connectivity((b.*objects)());
  };
  if (differ(&CSkeletonBase::elements)) return "Element node indexing mismatch";
  if (differ(&CSkeletonBase::segments)) return "Segment node indexing mismatch";
  if (differ(&CSkeletonBase::faces)) return "Face node indexing mismatch";
  return {};
}

std::string comparePositions(const CSkeletonBase& a, const CSkeletonBase& b, double tolerance) {
  const auto text = [](const Coord3D& p) { return concat('(', p[0], ',', p[1], ',', p[2], ')'); };
  // Node i is compared with node i, and the bound comes from the first skeleton alone, so the node
  // counts must already agree.
  for (int i = 0; i < a.nnodes(); ++i) {
    const Coord3D &p = a.getNode(i).position(), &q = b.getNode(i).position();
    const double distance2 = norm2(p - q);
    // Squares are compared, which needs no root: with a tolerance of 0.1, nodes 0.2 apart give
    // 0.04 > 0.01. A distance equal to the tolerance passes. Comparing a NaN with > gives false,
    // so without its own test it would pass as a match.
    if (distance2 > tolerance * tolerance || std::isnan(distance2)) {
      return concat("Node outside of tolerance ", text(p), ' ', text(q));
    }
  }
  return {};
}

// The node indices of a boundary's members, in an order that does not depend on the skeleton.

std::vector<int> nodeIndices(const CSkeletonPointBoundary& boundary) {
  std::vector<int> indices;
  for (const CSkeletonNode* node : boundary.getNodes()) indices.push_back(node->getIndex());
  return indices;
}

std::vector<std::array<int, 2>> nodeIndices(const CSkeletonEdgeBoundary& boundary) {
  std::vector<std::array<int, 2>> indices;
  for (const OrientedCSkeletonSegment& segment : boundary.getOrientedSegments()) {
    // The pair keeps the direction, so a segment from node 3 to node 5 differs from one from 5 to
    // 3.
    indices.push_back({segment.start().getIndex(), segment.end().getIndex()});
  }
  return indices;
}

/// Oriented faces are compared by their indices.
std::vector<OrientedCSkeletonFace> nodeIndices(const CSkeletonFaceBoundary& boundary) {
  const auto faces = boundary.getFaces();
  std::vector<OrientedCSkeletonFace> sorted(faces.begin(), faces.end());
  // Without the sort, two boundaries with the same faces in different orders would not match.
  std::ranges::sort(sorted, OrientedCSkeletonFace::ltKey);
  return sorted;
}

template <class Boundary>
std::string compareKind(std::string_view kind, const BoundaryMap<Boundary>& a,
                        const BoundaryMap<Boundary>& b) {
  for (const auto& [name, boundary] : a) {
    const auto other = b.find(name);
    if (other == b.end()) return concat(kind, " boundary name mismatch: ", name);
    if (boundary->size() != other->second->size()) {
      return concat(kind, " boundary size mismatch: ", name);
    }
    if (nodeIndices(*boundary) != nodeIndices(*other->second)) {
      return concat(kind, " boundary node index mismatch: ", name);
    }
  }
  return {};
}

// The counts have to be compared first, because compareKind() looks up only the names of the first
// table. With {top} against {top, left} it would find no difference. Once the counts agree, an
// extra name on one side means a missing one on the other.
std::string compareBoundaries(const BoundaryTable& a, const BoundaryTable& b) {
  const auto countsDiffer = [&](auto kind) { return (a.*kind)().size() != (b.*kind)().size(); };
  if (countsDiffer(&BoundaryTable::getPointBoundaries)) return "Point boundary count mismatch";
  if (countsDiffer(&BoundaryTable::getEdgeBoundaries)) return "Edge boundary count mismatch";
  if (countsDiffer(&BoundaryTable::getFaceBoundaries)) return "Face boundary count mismatch";

  std::string text = compareKind("Point", a.getPointBoundaries(), b.getPointBoundaries());
  if (text.empty()) text = compareKind("Edge", a.getEdgeBoundaries(), b.getEdgeBoundaries());
  if (text.empty()) text = compareKind("Face", a.getFaceBoundaries(), b.getFaceBoundaries());
  return text;
}

}  // namespace

std::string compare(const CSkeletonBase& skeleton, const CSkeletonBase& other, double tolerance) {
  std::string difference = compareSizes(skeleton, other);
  if (difference.empty()) difference = compareConnectivity(skeleton, other);
  if (difference.empty()) difference = comparePositions(skeleton, other, tolerance);
  if (difference.empty()) difference = compareBoundaries(skeleton.boundaries(), other.boundaries());
  return difference;
}

}  // namespace zem
