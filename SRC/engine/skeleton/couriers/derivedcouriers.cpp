/*
 * Works out which nodes, segments or elements follow from a selection of other objects, by going
 * from the selected objects to their neighbours in the skeleton. The rules read the selection from
 * a tracker, while bySelectedEnds() also reads the flags of the nodes themselves. The courier
 * templates call these functions and visit what they return.
 */
#include "engine/skeleton/couriers/derivedcouriers.h"

namespace zem::courierrule {
namespace {

/// The elements that share a part of that kind with any of these.
template <class Part>
std::vector<CSkeletonElement*> sharing(const CSkeletonBase& skeleton,
                                       const CSelectionTracker& elements) {
  // Two steps, from the elements to their parts and from those back to elements. The given
  // elements are in the result too, since each touches its own parts.
  const auto parts = allIncident<Part>(skeleton, elements.get().as<CSkeletonElement>());
  return allIncident<CSkeletonElement>(skeleton, parts);
}

}  // namespace

Coverage coverageNamed(const std::string& mode, Coverage fallback) {
  if (mode == "All") return Coverage::all;
  if (mode == "Exterior") return Coverage::exterior;
  if (mode == "Interior") return Coverage::interior;
  return fallback;
}

std::vector<CSkeletonNode*> ends(const CSkeletonBase&, const CSelectionTracker& segments) {
  return getAllNodesOfSet(segments.get().as<CSkeletonSegment>());
}

std::vector<CSkeletonSegment*> bySelectedEnds(const CSkeletonBase& skeleton, bool one, bool two,
                                              const CSelectionTracker& nodes) {
  // With one set and two clear this is {false, true, false}, so only segments with exactly one
  // selected end pass.
  const std::array wanted{!one && !two, one, two};  // by the number of selected ends
  const auto isWanted = [&](CSkeletonSegment& segment) {
    return wanted[countSelected<CSkeletonNode>(skeleton, segment)];
  };
  // A segment without a selected end cannot be reached from the selected nodes, so this case has
  // to go through all segments. The other cases need only those that touch the selection.
  if (wanted[0]) return thoseThat(skeleton.segments(), isWanted);
  return thoseThat(allIncident<CSkeletonSegment>(skeleton, nodes.get().as<CSkeletonNode>()),
                   isWanted);
}

std::vector<CSkeletonNode*> expandedNodes(const CSkeletonBase&, const CSelectionTracker& nodes) {
  return unionOf<CSkeletonNode>(nodes.get().as<CSkeletonNode>(), [](CSkeletonNode& node) {
    std::vector<CSkeletonNode*> star = getNeighborNodes(node);
    // The node itself is added so that the expansion keeps the original selection, even for a node
    // without neighbours.
    star.push_back(&node);
    return star;
  });
}

std::vector<CSkeletonElement*> expandedElements(const CSkeletonBase& skeleton,
                                                const std::string& mode,
                                                const CSelectionTracker& elements) {
  if (mode == "Nodes") return sharing<CSkeletonNode>(skeleton, elements);
  if (mode == "Segments") return sharing<CSkeletonSegment>(skeleton, elements);
  return sharing<CSkeletonFace>(skeleton, elements);
}

}  // namespace zem::courierrule
