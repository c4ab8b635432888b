// The checks and dumps of a VSBGraph.
#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

#include "common/boundary/vsbgraph.h"
#include "common/runtime/printing.h"
#include "common/runtime/zemcerr.h"

namespace zem {
namespace {

using Nodes = std::span<const VSBNode>;

std::string describe(Nodes nodes, int node) {
  const auto& [position, neighbors] = nodes[node];
  // A slot without a neighbor is shown as two dashes, so that a faulty node can be described too.
  const auto name = [](VSBSlot far) { return far.empty() ? "--" : to_string(far.node()); };
  return concat("VSBNode(", node, ", pos=", position, ", nbrs=[", name(neighbors[0]), ',',
                name(neighbors[1]), ',', name(neighbors[2]), "])");
}

// The nodes that can be reached from `start` without entering a closed one. It closes them.
std::vector<int> flood(Nodes nodes, int start, std::vector<bool>& closed) {
  std::vector<int> reached, stack{start};
  while (!stack.empty()) {
    const int node = stack.back();
    stack.pop_back();
    // The loop below pushes all three slots unseen, so negative numbers are dropped here. A node
    // may be on the stack several times; closing it at the first visit makes it count once.
    if (node < 0 || closed[node]) continue;
    closed[node] = true;
    reached.push_back(node);
    for (const VSBSlot far : nodes[node].neighbors) stack.push_back(far.node());
  }
  return reached;
}

// Two nodes without which the region, of three nodes or more, falls apart.
std::optional<std::pair<int, int>> findSeparatingPair(Nodes nodes, std::span<const int> region) {
  // Everything beyond the region starts closed, so the floods below cannot leave it.
  std::vector<bool> outside(nodes.size(), true);
  for (const int node : region) outside[node] = false;
  // Tries each pair with a flood of its own, so the time grows steeply with the region: 100 nodes
  // make 4950 pairs.
  for (auto a = region.begin(); a != region.end(); ++a) {
    for (auto b = a + 1; b != region.end(); ++b) {
      std::vector<bool> closed = outside;
      closed[*a] = closed[*b] = true;
      // The iterator may be read unchecked only because a region of three or more nodes still has
      // an open one after two are closed.
      const int start = *std::ranges::find_if(region, [&](int node) { return !closed[node]; });
      // If the pair does not separate the region, one flood reaches all but those two. In a ring
      // 0-1-2-3, closing 0 and 2 leaves node 1 alone, and 1 < 2 reports the pair.
      if (flood(nodes, start, closed).size() < region.size() - 2) return std::pair(*a, *b);
    }
  }
  return std::nullopt;
}

}  // namespace

bool VSBGraph::checkEdges() const {
  bool sound = true;
  // Notes the fault and lets the loops go on, so one run lists all the faults of the graph.
  const auto fault = [&](const auto&... pieces) {
    zemcerr << concat("VSBGraph::checkEdges: ", pieces...) << std::endl;
    sound = false;
  };
  const auto at = [&](int node) { return concat(node, ' ', nodes_[node].position); };
  for (int node = 0; node < size(); ++node) {
    for (int slot = 0; slot < 3; ++slot) {
      if (neighbor({node, slot}).empty()) {
        fault("missing neighbor ", slot, " for vertex ", at(node));
      }
    }
    for (int slot = 0; slot < 3; ++slot) {
      const VSBSlot end(node, slot), far = neighbor(end);
      if (far.empty()) continue;
      // Comparing each slot with the next one clockwise covers the three pairs of slots, as the
      // last wraps round to the first.
      if (neighbor(end.nextCW()).node() == far.node()) {
        fault("node ", at(node), " has non-unique neighbors ", at(far.node()));
      }
      // Asks only that some slot of the neighbor leads back to this node, not that it is the very
      // slot which the link names.
      if (std::ranges::count(nodes_[far.node()].neighbors, node, &VSBSlot::node) == 0) {
        fault("node ", at(far.node()), " is a neighbor of node ", at(node), " but not vice versa.");
      }
    }
  }
  return sound;
}

bool VSBGraph::checkConnectivity() const {
  constexpr const char* header = "VSBGraph::checkConnectivity: ";
  std::vector<std::vector<int>> regions;
  std::vector<bool> inRegion(size());
  for (int node = 0; node < size(); ++node) {
    if (inRegion[node]) continue;
    // The flood marks its nodes in inRegion, so the outer loop starts just one region from each
    // part of the graph.
    regions.push_back(flood(nodes_, node, inRegion));
    // Smaller regions must not reach findSeparatingPair, which needs a node besides the pair, so
    // the check ends here at once.
    if (regions.back().size() < 3) {
      zemcerr << header << "region is too small! size=" << regions.back().size() << std::endl;
      return false;
    }
  }
  bool sound = true;
  for (const auto& region : regions) {
    // Only the first separating pair of a region is reported, but the other regions are still
    // searched.
    if (const auto pair = findSeparatingPair(nodes_, region)) {
      zemcerr << header << "region is insufficiently connected!" << std::endl;
      zemcerr << header << "nodeA=" << describe(nodes_, pair->first)
              << " nodeB=" << describe(nodes_, pair->second) << std::endl;
      sound = false;
    }
  }
  return sound;
}

void VSBGraph::dump(std::ostream& os) const {
  for (int node = 0; node < size(); ++node) {
    os << "Vertex " << node << ' ' << nodes_[node].position << "   nbrs=";
    for (const VSBSlot far : nodes_[node].neighbors) {
      os << (far.empty() ? "(0x0) " : std::to_string(far.node())) << ' ';
    }
    os << '\n';
  }
  os.flush();
}

void VSBGraph::dumpLines(std::ostream& os, const Coord3D& voxelSize) const {
  forEachEdge([&](int a, int b) {
    // The node numbers follow a # behind the two scaled ends, so a line can be matched with the
    // vertices of dump().
    os << componentProduct(nodes_[a].position, voxelSize) << ", "
       << componentProduct(nodes_[b].position, voxelSize) << " # " << a << ' ' << b << '\n';
  });
  os.flush();
}

}  // namespace zem
