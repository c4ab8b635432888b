// A closed polyhedral surface as a graph with three edges at each node: its clipping and volume.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <span>
#include <variant>
#include <vector>

#include "common/values/geometry.h"

namespace zem {

/// One end of an edge: slot 0, 1 or 2 of a node. By default it names nothing.
class VSBSlot {
public:
  constexpr VSBSlot() = default;
  constexpr VSBSlot(int node, int slot) : code_(node * 4 + slot) {}

  constexpr bool empty() const { return code_ < 0; }
  /// Negative if it is empty.
  constexpr int node() const { return code_ >> 2; }
  constexpr int slot() const { return code_ & 3; }
  /// The same node's next slot, clockwise seen from outside.
  constexpr VSBSlot nextCW() const { return {node(), slot() == 2 ? 0 : slot() + 1}; }

  /// By node, then by slot.
  friend constexpr auto operator<=>(VSBSlot, VSBSlot) = default;

private:
  int code_ = -1;
};

struct VSBNode {
  Coord3D position;  ///< in voxel units
  /// The far ends of its edges, clockwise seen from outside. Naming the far slot as well as the far
  /// node spares a face walk all searching.
  std::array<VSBSlot, 3> neighbors;
};

/// The surface may have several pieces, and faces that are not convex. Where more than three edges
/// meet, several nodes share the position. Faces are not stored, but walked with nextCWNeighbor.
///
/// A graph is finished when every slot is joined to another and no two-fold node is left. Only a
/// finished graph may be clipped or measured.
class VSBGraph {
public:
  int size() const { return static_cast<int>(nodes_.size()); }
  std::span<const VSBNode> nodes() const { return nodes_; }
  /// Holds every node. Clipping does not shrink it.
  const CRectangularPrism& bounds() const { return bounds_; }

  /// The other end of the edge.
  VSBSlot neighbor(VSBSlot end) const { return nodes_[end.node()].neighbors[end.slot()]; }
  /// Where a walk that leaves through `end` leaves the next node. It goes counter-clockwise round
  /// a face, seen from outside.
  VSBSlot nextCWNeighbor(VSBSlot end) const { return neighbor(end).nextCW(); }

  // Building.

  /// Gives the index of the new node, whose slots are empty.
  int addNode(const Coord3D& position);
  /// One half of join.
  void setNeighbor(VSBSlot end, VSBSlot far) { nodes_[end.node()].neighbors[end.slot()] = far; }
  void join(VSBSlot a, VSBSlot b) {
    setNeighbor(a, b);
    setNeighbor(b, a);
  }
  /// Marks a node that uses only slots 0 and 1, in the middle of a straight edge.
  void twoFoldNode(int node) { twoFoldNodes_.push_back(node); }
  /// Removes the marked nodes and joins their neighbours. The others keep their order.
  void fixTwoFoldNodes();
  /// Moves and stretches it along the axes, so that its bounds become `box`.
  void fitTo(const CRectangularPrism& box);

  // Clipping and volume.

  /// Keeps the nodes at a negative distance, in their order, and closes the cut with new nodes
  /// after them, as ClippedVSBGraph does.
  void clipInPlace(const COrientedPlane& plane);
  /// The same cut of a copy. If the plane removes any node, the kept ones are numbered depth first.
  VSBGraph copyAndClip(const COrientedPlane& plane) const;
  /// The mean position of the nodes, if there are any.
  Coord3D center() const;
  double volume() const;

  // Diagnostics. These take unfinished graphs too, and the checks tell zemcerr what they find.

  /// Whether each node has three different neighbours that all have it as a neighbour.
  bool checkEdges() const;
  /// Whether each piece has three nodes or more, and stays connected without any two of them. Some
  /// sound boundaries fail this. It takes cubic time.
  bool checkConnectivity() const;
  /// A line for each node.
  void dump(std::ostream& os) const;
  /// A line for each edge, in physical units.
  void dumpLines(std::ostream& os, const Coord3D& voxelSize) const;

  /// Calls visit(a, b) once for each edge, with its nodes' indices a < b.
  template <class Visit>
  void forEachEdge(Visit visit) const {
    for (int node = 0; node < size(); ++node) {
      for (const VSBSlot far : nodes_[node].neighbors) {
        if (far.node() > node) visit(node, far.node());
      }
    }
  }

private:
  friend class ClippedVSBGraph;
  friend class PackedVSBGraph;

  void removeNodes(std::span<int> newIndex);
  void renumberDepthFirst(const std::vector<bool>& kept);

  std::vector<VSBNode> nodes_;
  CRectangularPrism bounds_;
  std::vector<int> twoFoldNodes_;
};

/// The nodes of a finished graph in few bytes: their positions, whole numbers, as offsets from a
/// corner, and their links as numbers no wider than the graph's size needs.
template <class Offset, class Link>
struct PackedVSBNodes {
  Coord3D corner;
  std::vector<std::array<Offset, 3>> offsets;
  std::vector<std::array<Link, 3>> links;  // 4 * node + slot

  std::size_t size() const { return links.size(); }
  /// Exact: whole numbers of less than 2^53 add exactly.
  Coord3D position(std::size_t node) const {
    const auto& offset = offsets[node];
    return corner + Coord3D(offset[0], offset[1], offset[2]);
  }
  VSBNode operator[](std::size_t node) const {
    VSBNode unpacked{position(node), {}};
    for (int slot = 0; slot < 3; ++slot) {
      const int code = links[node][slot];
      unpacked.neighbors[slot] = {code >> 2, code & 3};
    }
    return unpacked;
  }
};

/// A finished graph in few bytes, to be kept. It unpacks to the same nodes, exactly.
class PackedVSBGraph {
public:
  PackedVSBGraph() = default;
  /// Throws ErrProgrammingError if a position is not a whole number.
  explicit PackedVSBGraph(const VSBGraph& graph);

  int size() const;
  /// Those of the graph that it packs.
  const CRectangularPrism& bounds() const { return bounds_; }
  VSBGraph unpacked() const;

private:
  friend class ClippedVSBGraph;
  friend class UnpackedVSBGraphs;

  // Most graphs: those of fewer than 2^14 nodes, none of them more than 255 voxels from the corner.
  using Small = PackedVSBNodes<std::uint8_t, std::uint16_t>;
  using Large = PackedVSBNodes<std::int32_t, std::int32_t>;

  std::variant<Small, Large> nodes_;
  CRectangularPrism bounds_;
};

/// The nodes of the packed graphs that were clipped last, unpacked, so that a graph that one
/// tetrahedron after another clips is unpacked once. They lie in a ring of at most `capacity`
/// nodes, which only grows, and no further than the graphs that it keeps need: a new graph takes
/// the place of the oldest ones. It knows the graphs by their addresses: they must outlive it,
/// unchanged.
class UnpackedVSBGraphs {
public:
  static constexpr std::size_t capacity = (2 << 20) / sizeof(VSBNode);  // 2 MiB

  /// Empty if the graph is empty or has more than `capacity` nodes. The nodes stay until the
  /// next call.
  std::span<const VSBNode> find(const PackedVSBGraph& graph);

private:
  struct Entry {
    const PackedVSBGraph* graph;
    std::size_t first, size;
  };
  // Few, because each is searched for each graph: the oldest makes way for a new one.
  static constexpr std::size_t maxEntries = 64;

  std::vector<VSBNode> ring_;
  std::vector<Entry> entries_;  // the oldest first
  std::size_t head_ = 0;        // where the next graph goes, if it fits before the end
};

/// A finished graph cut by one plane after another, for its volume. A cut moves no node: the nodes
/// that it removes stay where they are, marked, and the new ones come after all. So the nodes that
/// remain, in their order, and the volume, to the last bit, are those of VSBGraph::clipInPlace by
/// the same planes. One that is used again and again stops allocating.
class ClippedVSBGraph {
public:
  /// Becomes `source` cut by the plane.
  void assign(const VSBGraph& source, const COrientedPlane& plane);
  /// The same, from the nodes that `unpacked` keeps of it, which it adds if need be.
  void assign(const PackedVSBGraph& source, const COrientedPlane& plane,
              UnpackedVSBGraphs& unpacked);
  void clip(const COrientedPlane& plane);
  /// The number of nodes that remain.
  int size() const { return nLive_; }
  double volume() const;
  /// The nodes that remain, in their order, replace the graph's. Its bounds stay.
  void moveInto(VSBGraph& graph);

private:
  /// Cuts the nodes of `source`, which are those of nodes_ or the nodes_ to be.
  template <class Nodes>
  void cut(const Nodes& source, const COrientedPlane& plane);
  /// Gives the number of nodes that the plane removes. Lists those that it keeps and those that it
  /// removes.
  template <class Nodes>
  int measure(const Nodes& source, const COrientedPlane& plane);
  /// The two ways of making the cut nodes: the first visits only the nodes that go, the second
  /// copies only those that stay.
  void cutAroundRemoved(std::span<const int> removed);
  template <class Nodes>
  void cutKeepingKept(const Nodes& source, std::span<const int> kept);
  void connectClippedNodes(int firstCut);
  void removeDegenerateFaces(int firstCut);

  std::vector<VSBNode> nodes_;  // those that a cut removed have no neighbour in slot 0
  int nLive_ = 0;
  // Working arrays, by node of nodes_ or listing them.
  std::vector<double> distances_;
  std::vector<int> newIndex_, kept_, removed_;
  std::vector<VSBSlot> cutEnds_;
  std::vector<VSBNode> spare_;
  mutable std::vector<std::array<bool, 3>> walked_;
};

}  // namespace zem
