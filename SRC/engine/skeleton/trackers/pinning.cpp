/*
 * Pins or unpins nodes, and carries the change along the trackers of later and earlier skeletons.
 * The public functions turn their argument into a list of nodes and end in setPinned(), which
 * makes a PinChange for each node. Its reach() and carry() call each other with an ever shorter
 * list of trackers, until the list ends or a node lies elsewhere.
 */
#include "engine/skeleton/trackers/pinning.h"

#include "engine/skeleton/trackers/regions.h"

namespace zem {
namespace {

using Trackers = CPinnedNodeTrackerVector;

/// The pinning or unpinning of what is at one position.
struct PinChange {
  // That of the starting node throughout. If its child has moved away and the grandchild is back
  // in place, the change still stops at the child.
  Coord3D position;
  bool pinned;

  void record(CSkeletonNode& node, CPinnedNodeTracker& tracker) const {
    pinned ? tracker.add(node) : tracker.remove(node);
  }

  /// Changes a node of the first tracker's skeleton, if it is at the position, and goes on.
  void reach(CSkeletonNode& node, SkeletonMapDir direction, Trackers trackers) const {
    if (trackers.empty() || trackers[0]->nodePosition(node) != position) return;
    record(node, *trackers[0]);
    carry(node, direction, trackers);
  }

  /// From a node of the first tracker's skeleton to the second's.
  void carry(CSkeletonNode& node, SkeletonMapDir direction, Trackers trackers) const {
    if (trackers.size() < 2) return;
    // Of the first two trackers, the one whose skeleton came later, as sharesNodes() looks back to
    // the previous skeleton: the second going down, the first going up. If the nodes are shared,
    // the same node goes on, since its relatives would be a generation too far.
    const CPinnedNodeTracker& later = *trackers[direction == MAP_DOWN ? 1 : 0];
    if (later.sharesNodes()) return reach(node, direction, trackers.subspan(1));
    for (CSkeletonSelectable* relative : node.getRelatives(direction)) {
      reach(static_cast<CSkeletonNode&>(*relative), direction, trackers.subspan(1));
    }
  }
};

void setPinned(NodeSpan nodes, bool pinned, Trackers children, Trackers parents) {
  // A skeleton that is gone would otherwise throw halfway.
  for (const Trackers list : {requireTrackers(children), parents}) {
    for (const CPinnedNodeTracker* tracker : list) tracker->getSkeleton();
  }
  for (CSkeletonNode* node : nodes) {
    const PinChange change{node->position(), pinned};
    node->setPinned(pinned);
    change.record(*node, *children.front());
    change.carry(*node, MAP_DOWN, children);
    // Starts with the node's own tracker again, where repeating the change has no effect. An empty
    // list ends it at once.
    change.reach(*node, MAP_UP, parents);
  }
}

template <class Whole>
std::vector<CSkeletonNode*> chosenNodes(const CSelectionTrackerBase& selection,
                                        const CSkeletonBase& skeleton, bool internal,
                                        bool boundary) {
  if (!internal && !boundary) return {};
  using enum Coverage;
  // For two tetrahedra that share a face, the other six faces form the rim and touch all five
  // nodes, so exterior gives five nodes and interior none.
  const Coverage coverage = !internal ? exterior : !boundary ? interior : all;
  return partsOfRegion<CSkeletonNode>(skeleton, selection.get().as<Whole>(), coverage);
}

}  // namespace

void pinSet(NodeSpan nodes, Trackers children, Trackers parents) {
  setPinned(nodes, true, children, parents);
}

void unpinSet(NodeSpan nodes, Trackers children, Trackers parents) {
  setPinned(nodes, false, children, parents);
}

void pin(CSkeletonNode& node, Trackers children, Trackers parents) {
  // The temporary array lasts until the call returns.
  pinSet(std::array{&node}, children, parents);
}

void unpin(CSkeletonNode& node, Trackers children, Trackers parents) {
  unpinSet(std::array{&node}, children, parents);
}

void pinSelection(const CSelectionTrackerBase& nodes, Trackers children, Trackers parents) {
  pinSet(nodes.get().as<CSkeletonNode>(), children, parents);
}

void unpinSelection(const CSelectionTrackerBase& nodes, Trackers children, Trackers parents) {
  unpinSet(nodes.get().as<CSkeletonNode>(), children, parents);
}

void pinSelectedSegments(const CSelectionTrackerBase& segments, Trackers children,
                         Trackers parents) {
  // A node that several segments share comes only once.
  pinSet(getAllNodesOfSet(segments.get().as<CSkeletonSegment>()), children, parents);
}

void pinSelectedFaces(const CSelectionTrackerBase& faces, const CSkeletonBase& skeleton,
                      bool internal, bool boundary, Trackers children, Trackers parents) {
  pinSet(chosenNodes<CSkeletonFace>(faces, skeleton, internal, boundary), children, parents);
}

void pinSelectedElements(const CSelectionTrackerBase& elements, const CSkeletonBase& skeleton,
                         bool internal, bool boundary, Trackers children, Trackers parents) {
  pinSet(chosenNodes<CSkeletonElement>(elements, skeleton, internal, boundary), children, parents);
}

void pinInternalBoundaryNodes(const CSkeletonBase& skeleton, Trackers children, Trackers parents) {
  pinSet(skeleton.getInternalBoundaryNodes(), children, parents);
}

}  // namespace zem
