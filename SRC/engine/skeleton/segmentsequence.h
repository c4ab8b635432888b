// Segments that are joined end to end.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/skeleton/cskeletonsegment.h"

namespace zem {

using SegmentSpan = std::span<CSkeletonSegment* const>;

/// Each segment starts where the one before it ends.
using SegmentChain = std::vector<OrientedCSkeletonSegment>;

/// Makes the chain run the same path backwards.
void reverseChain(SegmentChain& chain);

/// A chain or a loop that is not empty.
class SegmentSequence : public WeakTarget {
public:
  explicit SegmentSequence(SegmentChain chain) : chain_(std::move(chain)) {}

  /// A call from Python takes the hold of its segments' microstructure, which its pointer string
  /// carries from the call that made it, as theirs do, and is refused once they are gone.
  static constexpr bool heldThroughOwner = true;
  static constexpr unsigned holdParts = Hold::skeletons;

  auto begin() const { return chain_.begin(); }
  auto end() const { return chain_.end(); }

  bool closed() const { return &chain_.front().start() == &chain_.back().end(); }
  /// What a new one that Python is handed depends on: its segments go with their skeleton.
  const CSkeletonSegment* owner() const { return &chain_.front().get_segment(); }
  void reverse() { reverseChain(chain_); }
  /// From its first node to its last.
  Coord3D span() const {
    return chain_.back().end().position() - chain_.front().start().position();
  }
  /// The area that a loop encloses as seen from the positive end of the axis "x", "y" or "z",
  /// negative if it runs clockwise. An open chain has none.
  double projectedArea(std::string_view axis) const;

private:
  SegmentChain chain_;
};

/// The segments at each of their nodes, in the order they were given.
using AdjacencyMap = std::map<CSkeletonNode*, boost::container::small_vector<CSkeletonSegment*, 2>,
                              CSkeletonSelectableLTUid>;
AdjacencyMap findAdjacency(SegmentSpan segments);

/// The segments as one chain or loop from `start`; null if there is none, or no segments. Without a
/// start, a chain begins at its older end, and a loop at node 0 of the first segment.
std::unique_ptr<SegmentSequence> sequenceSegments(SegmentSpan segments,
                                                  CSkeletonNode* start = nullptr);

/// The same, but no segments are an empty chain, a loop begins at its oldest node, and the reason
/// for a failure is written to zemcerr.
std::optional<SegmentChain> segSequence(SegmentSpan segments, CSkeletonNode* start = nullptr);

}  // namespace zem
