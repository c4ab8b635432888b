// What a boundary looks like at a lattice point, for each signature.
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "common/boundary/voxrot.h"
#include "common/boundary/vsbgraph.h"

namespace zem {

/// A prototype of the graph nodes at a lattice point: one of seventeen shapes, turned to fit.
class ProtoVSBNode {
public:
  struct Shape;
  /// A prototype's nodes in a graph: they are numbered from `firstNode` on.
  struct Placed {
    const ProtoVSBNode* prototype = nullptr;
    int firstNode = 0;

    VSBSlot inGraph(VSBSlot own) const { return {firstNode + own.node(), own.slot()}; }
  };

  ProtoVSBNode(const Shape& shape, const VoxRot& rot);

  /// The shape's name, such as "SingleVoxel".
  std::string_view name() const { return name_; }
  const VoxRot& rot() const { return rot_; }
  /// Whether the boundary has an edge from the point in this actual direction.
  bool hasEdge(VoxelEdgeDirection direction) const { return !endsTowards(direction).empty(); }

  /// Adds the nodes, and the edges of no length between them.
  Placed makeVSBNodes(VSBGraph& graph, const ICoord3D& point) const;
  /// Adds the edge, or the two edges, from `from` to the next prototype in that direction.
  static void connect(VSBGraph& graph, Placed from, VoxelEdgeDirection direction, Placed to);

private:
  const std::vector<VSBSlot>& endsTowards(VoxelEdgeDirection direction) const {
    return ends_[direction.axis][direction.dir > 0];
  }

  std::string_view name_;
  VoxRot rot_;
  int nNodes_;
  std::optional<int> twoFoldNode_;
  std::vector<std::pair<VSBSlot, VSBSlot>> innerEdges_;
  std::vector<VSBSlot> ends_[3][2];  // by actual axis and sense
};

/// By signature. Empty for the 38 at which the boundary is absent, flat or a straight ridge.
using ProtoNodeTable = std::array<std::optional<ProtoVSBNode>, 256>;
const ProtoNodeTable& protoNodeTable();

/// Fills the table now instead of at its first use.
inline void initializeProtoNodes() { protoNodeTable(); }

}  // namespace zem
