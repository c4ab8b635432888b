#include "common/boundary/vsbgraph.h"

#include <algorithm>
#include <cmath>

#include "common/runtime/zemerror.h"

namespace zem {
namespace {

// What a list of new indices says of a node until removeNodes numbers it.
constexpr int stays = 0, goes = -1;

// Which ends of each node's edges a walk round a face has left.
using Walked = std::vector<std::array<bool, 3>>;

// A node on the plane goes, and so does one whose distance is not a number.
bool isKept(double distance) { return distance < 0; }

// Only in a ClippedVSBGraph. A finished graph's nodes all have three neighbours.
bool isRemoved(const VSBNode& node) { return node.neighbors[0].empty(); }

// The point of the edge from a kept node to a removed one where the distance, interpolated
// linearly, is zero. In this form a coordinate that both ends share comes out exactly.
Coord3D cutPoint(const Coord3D& kept, const Coord3D& removed, double keptDistance,
                 double removedDistance) {
  return kept + keptDistance / (keptDistance - removedDistance) * (removed - kept);
}

VSBNode renumbered(VSBNode node, std::span<const int> newIndex) {
  for (VSBSlot& far : node.neighbors) far = {newIndex[far.node()], far.slot()};
  return node;
}

// The nodes of a ClippedVSBGraph, read as PackedVSBNodes are.
struct Unpacked {
  const std::vector<VSBNode>& nodes;

  std::size_t size() const { return nodes.size(); }
  const Coord3D& position(std::size_t node) const { return nodes[node].position; }
  const VSBNode& operator[](std::size_t node) const { return nodes[node]; }
};

// The nodes of a packed graph, unpacked and kept.
struct Stored {
  std::span<const VSBNode> nodes;

  std::size_t size() const { return nodes.size(); }
  const Coord3D& position(std::size_t node) const { return nodes[node].position; }
  const VSBNode& operator[](std::size_t node) const { return nodes[node]; }
};

bool isRemoved(const Unpacked& nodes, std::size_t node) { return isRemoved(nodes[node]); }
template <class Nodes>
bool isRemoved(const Nodes&, std::size_t) {
  return false;
}

// Nodes that are already there stay.
void unpackInto(const Unpacked&, std::vector<VSBNode>&) {}
void unpackInto(const Stored& stored, std::vector<VSBNode>& nodes) {
  nodes.assign(stored.nodes.begin(), stored.nodes.end());
}
template <class Offset, class Link>
void unpackInto(const PackedVSBNodes<Offset, Link>& packed, std::vector<VSBNode>& nodes) {
  nodes.clear();
  for (std::size_t node = 0; node < packed.size(); ++node) nodes.push_back(packed[node]);
}

// A working array that serves graphs of all sizes, one after another, only grows: growing again
// after shrinking would fill the same memory anew each time.
template <class T>
void atLeast(std::vector<T>& list, std::size_t size) {
  if (list.size() < size) list.resize(size);
}

// Of the `count` nodes that are not removed.
Coord3D centerOf(std::span<const VSBNode> nodes, int count) {
  Coord3D sum;
  for (const VSBNode& node : nodes) {
    if (!isRemoved(node)) sum += node.position;
  }
  return sum / count;
}

// Each face is a fan of triangles, and each triangle makes a signed tetrahedron with the centre.
// Removed nodes are skipped, and no face leads to them: the sums are those of the graph without
// them.
double volumeOf(std::span<const VSBNode> nodes, int count, Walked& walked) {
  if (count == 0) return 0;
  const auto nextCWNeighbor = [&](VSBSlot end) {
    return nodes[end.node()].neighbors[end.slot()].nextCW();
  };
  walked.assign(nodes.size(), {});
  const Coord3D middle = centerOf(nodes, count);
  double sum = 0;
  for (std::size_t node = 0; node < nodes.size(); ++node) {
    if (isRemoved(nodes[node])) continue;
    const Coord3D apex = nodes[node].position;
    for (int slot = 0; slot < 3; ++slot) {
      if (walked[node][slot]) continue;
      const VSBSlot start(static_cast<int>(node), slot);
      Coord3D twiceArea, spoke;
      for (VSBSlot end = nextCWNeighbor(start); end != start; end = nextCWNeighbor(end)) {
        walked[end.node()][end.slot()] = true;
        const Coord3D nextSpoke = nodes[end.node()].position - apex;
        twiceArea += cross(spoke, nextSpoke);
        spoke = nextSpoke;
      }
      sum += dot(apex - middle, twiceArea);
    }
  }
  return sum / 6;
}

}  // namespace

int VSBGraph::addNode(const Coord3D& position) {
  bounds_.swallow(position);
  nodes_.push_back({position, {}});
  return size() - 1;
}

void VSBGraph::fixTwoFoldNodes() {
  if (twoFoldNodes_.empty()) return;
  std::vector<int> newIndex(size(), stays);
  for (const int node : twoFoldNodes_) {
    join(neighbor({node, 0}), neighbor({node, 1}));
    newIndex[node] = goes;
  }
  twoFoldNodes_.clear();
  removeNodes(newIndex);
}

// No node that stays may have a neighbour that goes.
void VSBGraph::removeNodes(std::span<int> newIndex) {
  int count = 0;
  for (int& index : newIndex) {
    if (index != goes) index = count++;
  }
  for (int node = 0; node < size(); ++node) {
    if (newIndex[node] != goes) nodes_[newIndex[node]] = renumbered(nodes_[node], newIndex);
  }
  nodes_.resize(count);
}

void VSBGraph::fitTo(const CRectangularPrism& box) {
  const Coord3D scale = componentQuotient(box.extent(), bounds_.extent());
  const Coord3D shift = box.lowerleftback() - componentProduct(bounds_.lowerleftback(), scale);
  for (VSBNode& node : nodes_) node.position = componentProduct(node.position, scale) + shift;
  bounds_ = box;
}

void VSBGraph::clipInPlace(const COrientedPlane& plane) {
  thread_local ClippedVSBGraph clipped;
  clipped.assign(*this, plane);
  clipped.moveInto(*this);
}

VSBGraph VSBGraph::copyAndClip(const COrientedPlane& plane) const {
  VSBGraph copy = *this;
  std::vector<bool> kept(size());
  for (int node = 0; node < size(); ++node)
    kept[node] = isKept(plane.distance(nodes_[node].position));
  if (std::ranges::find(kept, false) != kept.end()) {
    copy.renumberDepthFirst(kept);
    copy.clipInPlace(plane);
  }
  return copy;
}

// Numbers the kept nodes as a search through them meets them, highest slot first; then the rest.
void VSBGraph::renumberDepthFirst(const std::vector<bool>& kept) {
  constexpr int unnumbered = -1;
  std::vector<int> newIndex(size(), unnumbered), stack;
  int count = 0;
  for (int start = size() - 1; start >= 0; --start) stack.push_back(start);
  while (!stack.empty()) {
    const int node = stack.back();
    stack.pop_back();
    if (newIndex[node] != unnumbered || !kept[node]) continue;
    newIndex[node] = count++;
    for (const VSBSlot far : nodes_[node].neighbors) stack.push_back(far.node());
  }
  for (int& index : newIndex) {
    if (index == unnumbered) index = count++;
  }
  const std::vector<VSBNode> old = nodes_;
  for (int node = 0; node < size(); ++node) {
    nodes_[newIndex[node]] = renumbered(old[node], newIndex);
  }
}

Coord3D VSBGraph::center() const { return centerOf(nodes_, size()); }

double VSBGraph::volume() const {
  thread_local Walked walked;
  return volumeOf(nodes_, size(), walked);
}

PackedVSBGraph::PackedVSBGraph(const VSBGraph& graph) : bounds_(graph.bounds()) {
  const Coord3D corner = bounds_.lowerleftback(), extent = bounds_.extent();
  constexpr double smallReach = 255;
  if (graph.size() >= (1 << 14) || !(std::max({extent[0], extent[1], extent[2]}) <= smallReach)) {
    nodes_.emplace<Large>();
  }
  std::visit(
      [&]<class Offset, class Link>(PackedVSBNodes<Offset, Link>& packed) {
        packed.corner = corner;
        packed.offsets.reserve(graph.size());
        packed.links.reserve(graph.size());
        for (const auto& [position, neighbors] : graph.nodes()) {
          auto& offset = packed.offsets.emplace_back();
          for (int i = 0; i < 3; ++i) {
            const double reach = position[i] - corner[i];  // within the extent
            if (reach != std::floor(reach)) {
              throw ErrProgrammingError(concat("Cannot pack a boundary node at ", position));
            }
            offset[i] = static_cast<Offset>(reach);
          }
          auto& links = packed.links.emplace_back();
          for (int slot = 0; slot < 3; ++slot) {
            links[slot] = static_cast<Link>(4 * neighbors[slot].node() + neighbors[slot].slot());
          }
        }
      },
      nodes_);
}

int PackedVSBGraph::size() const {
  return std::visit([](auto& packed) { return static_cast<int>(packed.size()); }, nodes_);
}

VSBGraph PackedVSBGraph::unpacked() const {
  VSBGraph graph;
  std::visit([&](auto& packed) { unpackInto(packed, graph.nodes_); }, nodes_);
  graph.bounds_ = bounds_;
  return graph;
}

std::span<const VSBNode> UnpackedVSBGraphs::find(const PackedVSBGraph& graph) {
  const std::size_t size = graph.size();
  if (size == 0 || size > capacity) return {};
  const auto found = std::ranges::find(entries_, &graph, &Entry::graph);
  if (found != entries_.end()) return std::span(ring_).subspan(found->first, size);
  // Back to the start when the graph fits before the oldest, so that the ring reaches no further
  // than the graphs that it keeps need; or when it does not fit before the end.
  const bool roomAtStart =
      !entries_.empty() && entries_.front().first < head_ && size <= entries_.front().first;
  if (roomAtStart || head_ + size > capacity) head_ = 0;
  if (ring_.size() < head_ + size) {
    ring_.reserve(std::min(capacity, std::max(2 * ring_.size(), head_ + size)));
    ring_.resize(head_ + size);
  }
  std::erase_if(entries_, [&](const Entry& entry) {
    return entry.first < head_ + size && head_ < entry.first + entry.size;
  });
  if (entries_.size() == maxEntries) entries_.erase(entries_.begin());
  entries_.push_back({&graph, head_, size});
  const std::span<VSBNode> nodes = std::span(ring_).subspan(head_, size);
  std::visit(
      [&](auto& packed) {
        for (std::size_t node = 0; node < size; ++node) nodes[node] = packed[node];
      },
      graph.nodes_);
  head_ += size;
  return nodes;
}

void ClippedVSBGraph::assign(const VSBGraph& source, const COrientedPlane& plane) {
  nodes_.assign(source.nodes_.begin(), source.nodes_.end());
  nLive_ = source.size();
  clip(plane);
}

void ClippedVSBGraph::assign(const PackedVSBGraph& source, const COrientedPlane& plane,
                             UnpackedVSBGraphs& unpacked) {
  nodes_.clear();
  nLive_ = source.size();
  // The stored nodes are those that unpacking gives, exactly, so either way the cut is the same.
  if (const std::span<const VSBNode> stored = unpacked.find(source); !stored.empty()) {
    cut(Stored{stored}, plane);
  } else {
    std::visit([&](auto& packed) { cut(packed, plane); }, source.nodes_);
  }
}

void ClippedVSBGraph::clip(const COrientedPlane& plane) { cut(Unpacked{nodes_}, plane); }

template <class Nodes>
void ClippedVSBGraph::cut(const Nodes& source, const COrientedPlane& plane) {
  const int nRemoved = measure(source, plane), nKept = nLive_ - nRemoved;
  if (nKept == 0) {
    nodes_.clear();
    nLive_ = 0;
    return;
  }
  // Either way the nodes that remain, and their order, are the same.
  if (nRemoved < nKept) {
    unpackInto(source, nodes_);
    if (nRemoved == 0) return;
    cutAroundRemoved(std::span(removed_).first(nRemoved));
  } else {
    cutKeepingKept(source, std::span(kept_).first(nKept));
  }
  const int firstCut = static_cast<int>(nodes_.size()) - static_cast<int>(cutEnds_.size());
  nLive_ = nKept + static_cast<int>(cutEnds_.size());
  connectClippedNodes(firstCut);
  removeDegenerateFaces(firstCut);
}

template <class Nodes>
int ClippedVSBGraph::measure(const Nodes& source, const COrientedPlane& plane) {
  const std::size_t size = source.size();
  for (auto* list : {&newIndex_, &kept_, &removed_}) atLeast(*list, size);
  atLeast(distances_, size);
  // Copies that the stores below cannot reach, so that they stay in registers.
  const COrientedPlane cut = plane;
  const std::span<double> distances(distances_);
  const std::span<int> kept(kept_), removed(removed_);
  int nKept = 0, nRemoved = 0;
  for (std::size_t node = 0; node < size; ++node) {
    if (isRemoved(source, node)) continue;
    const double distance = cut.distance(source.position(node));
    const bool keep = isKept(distance);
    distances[node] = distance;
    kept[nKept] = removed[nRemoved] = static_cast<int>(node);
    nKept += keep;
    nRemoved += !keep;
  }
  return nRemoved;
}

// Ends each edge from a kept node that leaves the kept side at a new node on the plane, in that
// node's slot 0. They come in the order of their kept nodes and slots, as cutKeepingKept makes
// them, but are found from the removed nodes: the edges of a removed node are those of its
// neighbours that lead to it. The removed nodes stay, marked.
void ClippedVSBGraph::cutAroundRemoved(std::span<const int> removed) {
  cutEnds_.clear();
  for (const int node : removed) {
    for (const VSBSlot far : nodes_[node].neighbors) {
      if (isKept(distances_[far.node()])) cutEnds_.push_back(far);
    }
  }
  for (const int node : removed) nodes_[node].neighbors[0] = {};
  std::ranges::sort(cutEnds_);
  for (const VSBSlot end : cutEnds_) {
    VSBNode& kept = nodes_[end.node()];
    const int far = kept.neighbors[end.slot()].node();
    kept.neighbors[end.slot()] = {static_cast<int>(nodes_.size()), 0};
    nodes_.push_back(
        {cutPoint(kept.position, nodes_[far].position, distances_[end.node()], distances_[far]),
         {end, {}, {}}});
  }
}

// The same cut nodes, after copies of the kept nodes alone, in their order. Only the kept nodes
// are numbered: a link to a removed one is replaced by its cut node.
template <class Nodes>
void ClippedVSBGraph::cutKeepingKept(const Nodes& source, std::span<const int> kept) {
  for (std::size_t index = 0; index < kept.size(); ++index)
    newIndex_[kept[index]] = static_cast<int>(index);
  cutEnds_.clear();
  spare_.resize(kept.size());
  for (std::size_t index = 0; index < kept.size(); ++index) {
    const VSBNode node = source[kept[index]];
    VSBNode copy = renumbered(node, newIndex_);
    for (int slot = 0; slot < 3; ++slot) {
      const int far = node.neighbors[slot].node();
      if (isKept(distances_[far])) continue;
      const VSBSlot end(static_cast<int>(index), slot);
      copy.neighbors[slot] = {static_cast<int>(spare_.size()), 0};
      cutEnds_.push_back(end);
      spare_.push_back(
          {cutPoint(node.position, source.position(far), distances_[kept[index]], distances_[far]),
           {end, {}, {}}});
    }
    spare_[index] = copy;
  }
  std::swap(nodes_, spare_);
}

// Closes each face that was cut: a walk from one cut node round the face's kept part ends at
// another, and the two are joined. The new edges make up the faces on the plane.
void ClippedVSBGraph::connectClippedNodes(int firstCut) {
  const auto next = [&](VSBSlot end) { return nodes_[end.node()].neighbors[end.slot()].nextCW(); };
  for (int cut = firstCut; cut < std::ssize(nodes_); ++cut) {
    VSBSlot end = next({cut, 0});
    while (end.node() < firstCut) end = next(end);
    nodes_[end.node()].neighbors[end.slot()] = {cut, 2};
    nodes_[cut].neighbors[2] = end;
  }
}

// A new face with only two corners has no area, so the edges that lead to it become one.
void ClippedVSBGraph::removeDegenerateFaces(int firstCut) {
  const auto join = [&](VSBSlot a, VSBSlot b) {
    nodes_[a.node()].neighbors[a.slot()] = b;
    nodes_[b.node()].neighbors[b.slot()] = a;
  };
  for (int cut = firstCut; cut < std::ssize(nodes_); ++cut) {
    const auto& neighbors = nodes_[cut].neighbors;
    const int other = neighbors[1].node();
    if (other > cut && other == neighbors[2].node()) {
      join(neighbors[0], nodes_[other].neighbors[0]);
      nodes_[cut].neighbors[0] = nodes_[other].neighbors[0] = {};
      nLive_ -= 2;
    }
  }
}

double ClippedVSBGraph::volume() const { return volumeOf(nodes_, nLive_, walked_); }

void ClippedVSBGraph::moveInto(VSBGraph& graph) {
  auto& newIndex = newIndex_;
  newIndex.resize(nodes_.size());
  int count = 0;
  for (std::size_t node = 0; node < nodes_.size(); ++node) {
    newIndex[node] = isRemoved(nodes_[node]) ? goes : count++;
  }
  graph.nodes_.resize(count);
  for (std::size_t node = 0; node < nodes_.size(); ++node) {
    if (newIndex[node] != goes) graph.nodes_[newIndex[node]] = renumbered(nodes_[node], newIndex);
  }
}

}  // namespace zem
