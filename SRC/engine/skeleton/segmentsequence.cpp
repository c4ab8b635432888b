/*
 * Puts loose segments in order, end to end, as one open chain or one loop. Both entry points map
 * each node to its segments and pass the map to order(), which judges the shape by how many
 * segments meet at the nodes, then walks it. They differ in how they treat failure and empty
 * input, and in where a loop starts by default.
 */
#include "engine/skeleton/segmentsequence.h"

#include <algorithm>
#include <ranges>
#include <string>

#include "common/runtime/zemcerr.h"
#include "common/runtime/zemerror.h"

namespace zem {
namespace {

// The chain counts only if the failure is empty.
struct Ordering {
  SegmentChain chain;
  std::string failure;  ///< empty for success
};

/// Walks from the node as far as it can, and takes the segments that it passes out of the map.
SegmentChain walk(AdjacencyMap& adjacency, CSkeletonNode* node) {
  SegmentChain chain;
  while (!adjacency[node].empty()) {
    CSkeletonSegment* const segment = adjacency[node].front();
    // The end of the segment just added is where the next one starts.
    node = &chain.emplace_back(*segment, *node).end();
    // The segment is struck off at both ends, so it cannot be walked twice and the walk must end.
    for (CSkeletonNode* end : segment->getNodes()) {
      auto& unused = adjacency[end];
      unused.erase(std::remove(unused.begin(), unused.end(), segment), unused.end());
    }
  }
  return chain;
}

// Takes the map by value because the walk uses it up.
Ordering order(AdjacencyMap adjacency, CSkeletonNode* start, CSkeletonNode* loopStart) {
  std::vector<CSkeletonNode*> ends;
  for (const auto& [node, segments] : adjacency) {
    if (segments.size() > 2) return {{}, "self intersection"};
    // A node with one segment is an end of an open chain; a loop has none.
    if (segments.size() == 1) ends.push_back(node);
  }

  if (ends.empty()) {
    if (!start) start = loopStart;
    if (!adjacency.contains(start)) return {{}, "loop case with start node not in loop"};
  } else if (ends.size() == 2) {
    if (!start) start = ends[0];
    if (start != ends[0] && start != ends[1]) return {{}, "start node in middle"};
  } else {
    // Two separate open chains, for example, have four ends.
    return {{}, concat("disjoint segs ", ends.size())};
  }

  SegmentChain chain = walk(adjacency, start);
  const auto usedUp = [](const auto& entry) { return entry.second.empty(); };
  // Counting ends does not reveal every gap: two separate loops have no ends, and an open chain
  // beside a loop has two. Either way the walk leaves segments over.
  if (!std::ranges::all_of(adjacency, usedUp)) return {{}, "failed adjacency check"};
  return {std::move(chain), {}};
}

}  // namespace

void reverseChain(SegmentChain& chain) {
  // Both steps are needed: A to B, B to C becomes C to B, B to A.
  std::ranges::reverse(chain);
  for (OrientedCSkeletonSegment& segment : chain) segment.reverse();
}

double SegmentSequence::projectedArea(std::string_view axis) const {
  // Only the first character is read: 'x', 'y' and 'z' give 0, 1 and 2. An unknown axis throws
  // even if the sequence is open.
  const int component = axis.empty() ? -1 : axis[0] - 'x';
  if (component < 0 || component > 2) throw ErrProgrammingError(concat("Unknown axis: ", axis));
  if (!closed()) return 0;
  double twice = 0;
  for (const OrientedCSkeletonSegment& segment : chain_) {
    // Each cross product is twice the signed area of a triangle with the origin. Round the unit
    // square in the xy plane, the z components 0, 1, 1, 0 sum to 2, so the area is 1; the opposite
    // sense gives -1.
    twice += cross(segment.start().position(), segment.end().position())[component];
  }
  return twice / 2;
}

AdjacencyMap findAdjacency(SegmentSpan segments) {
  AdjacencyMap adjacency;
  for (CSkeletonSegment* segment : segments) {
    for (CSkeletonNode* end : segment->getNodes()) adjacency[end].push_back(segment);
  }
  return adjacency;
}

std::unique_ptr<SegmentSequence> sequenceSegments(SegmentSpan segments, CSkeletonNode* start) {
  if (segments.empty()) return nullptr;
  auto [chain, failure] = order(findAdjacency(segments), start, &segments[0]->node(0));
  return failure.empty() ? std::make_unique<SegmentSequence>(std::move(chain)) : nullptr;
}

std::optional<SegmentChain> segSequence(SegmentSpan segments, CSkeletonNode* start) {
  if (segments.empty()) return SegmentChain();
  AdjacencyMap adjacency = findAdjacency(segments);
  // Read before the map is moved from. It is where a loop starts if the caller names no node.
  CSkeletonNode* const oldest = adjacency.begin()->first;
  auto [chain, failure] = order(std::move(adjacency), start, oldest);
  // A structured binding is not moved from implicitly, so this avoids copying the chain.
  if (failure.empty()) return std::move(chain);
  zemcerr << "OrientedCSkeletonSegment::segSequence: " << failure << std::endl;
  return std::nullopt;
}

}  // namespace zem
