// Pinning and unpinning nodes, in their own skeleton and in those before and after it.
//
// Both lists begin with the tracker of the node's own skeleton, and go on with those of the later
// skeletons, or the earlier ones, nearest first. Only the second list may be empty. A change goes
// on for as long as it finds a relative at exactly the node's position. It sets the flag of the
// node alone: the other trackers' write() does the rest.
//
// A selection of the wrong kind of object is an ErrProgrammingError.
#pragma once

#include <span>

#include "engine/skeleton/trackers/pinnednodetracker.h"

namespace zem {

using CPinnedNodeTrackerVector = std::span<CPinnedNodeTracker* const>;

void pinSet(NodeSpan nodes, CPinnedNodeTrackerVector children, CPinnedNodeTrackerVector parents);
void unpinSet(NodeSpan nodes, CPinnedNodeTrackerVector children, CPinnedNodeTrackerVector parents);

void pin(CSkeletonNode& node, CPinnedNodeTrackerVector children, CPinnedNodeTrackerVector parents);
void unpin(CSkeletonNode& node, CPinnedNodeTrackerVector children,
           CPinnedNodeTrackerVector parents);

void pinSelection(const CSelectionTrackerBase& nodes, CPinnedNodeTrackerVector children,
                  CPinnedNodeTrackerVector parents);
void unpinSelection(const CSelectionTrackerBase& nodes, CPinnedNodeTrackerVector children,
                    CPinnedNodeTrackerVector parents);

/// Pins their ends.
void pinSelectedSegments(const CSelectionTrackerBase& segments, CPinnedNodeTrackerVector children,
                         CPinnedNodeTrackerVector parents);
/// Pins the nodes inside the selected region, those on its rim, both or neither.
void pinSelectedFaces(const CSelectionTrackerBase& faces, const CSkeletonBase& skeleton,
                      bool internal, bool boundary, CPinnedNodeTrackerVector children,
                      CPinnedNodeTrackerVector parents);
void pinSelectedElements(const CSelectionTrackerBase& elements, const CSkeletonBase& skeleton,
                         bool internal, bool boundary, CPinnedNodeTrackerVector children,
                         CPinnedNodeTrackerVector parents);

/// Pins the skeleton's getInternalBoundaryNodes().
void pinInternalBoundaryNodes(const CSkeletonBase& skeleton, CPinnedNodeTrackerVector children,
                              CPinnedNodeTrackerVector parents);

}  // namespace zem
