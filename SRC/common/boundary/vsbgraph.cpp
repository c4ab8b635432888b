#include "common/boundary/vsbgraph.h"

#include <algorithm>

namespace zem {
namespace {

// What a list of new indices says of a node until removeNodes numbers it.
constexpr int stays = 0, goes = -1;

// Each thread's working arrays, so that clipping allocates nothing.
struct Scratch {
  std::vector<double> distances;
  std::vector<int> newIndex;
  std::vector<int> kept;  // the indices of the kept nodes, in order
  std::vector<std::array<bool, 3>> walked;
};
thread_local Scratch scratch;

// A node on the plane goes, and so does one whose distance is not a number.
bool isKept(double distance) { return distance < 0; }

VSBNode renumbered(VSBNode node, std::span<const int> newIndex) {
  for (VSBSlot& far : node.neighbors) far = {newIndex[far.node()], far.slot()};
  return node;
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
  auto& distances = scratch.distances;
  const int nKept = getDistances(plane, distances);
  if (nKept == size()) return;
  if (nKept == 0) return nodes_.clear();

  thread_local VSBGraph cut;
  cut.cutFrom(*this, distances, nKept);
  std::swap(nodes_, cut.nodes_);
}

void VSBGraph::assignClipped(const VSBGraph& source, const COrientedPlane& plane) {
  auto& distances = scratch.distances;
  const int nKept = source.getDistances(plane, distances);
  bounds_ = source.bounds_;
  twoFoldNodes_ = source.twoFoldNodes_;
  if (nKept == source.size()) {
    nodes_ = source.nodes_;
  } else if (nKept == 0) {
    nodes_.clear();
  } else {
    cutFrom(source, distances, nKept);
  }
}

// In the same pass, each node's index among the kept ones, or `goes`, to scratch.newIndex, and the
// kept ones to scratch.kept: what cutFrom needs, without another pass over the nodes that go.
int VSBGraph::getDistances(const COrientedPlane& plane, std::vector<double>& distances) const {
  auto& newIndex = scratch.newIndex;
  auto& kept = scratch.kept;
  distances.resize(size());
  newIndex.resize(size());
  kept.resize(size());
  int count = 0;
  for (int node = 0; node < size(); ++node) {
    const double distance = plane.distance(nodes_[node].position);
    const bool keep = isKept(distance);
    distances[node] = distance;
    newIndex[node] = keep ? count : goes;
    kept[count] = node;
    count += keep;
  }
  return count;
}

// The kept nodes come first, in their order, and the cut nodes after them, in the order of their
// kept nodes and slots: the nodes, and so the sums of volume(), are those of a clip of the whole
// graph followed by the removal of the nodes that it does not keep.
void VSBGraph::cutFrom(const VSBGraph& source, std::span<const double> distances, int nKept) {
  auto& newIndex = scratch.newIndex;
  const auto& kept = scratch.kept;
  nodes_.resize(nKept);
  for (int index = 0; index < nKept; ++index) {
    const int node = kept[index];
    VSBNode copy = renumbered(source.nodes_[node], newIndex);
    addCutNodes(source, distances, node, copy, index);
    nodes_[index] = copy;
  }
  connectClippedNodes(nKept);
  newIndex.assign(size(), stays);
  if (removeDegenerateFaces(nKept, newIndex)) removeNodes(newIndex);
}

// Ends each edge from the kept node that leaves the kept side at a new node on the plane, in that
// node's slot 0. `copy` is the node's copy, which will be node `index`.
void VSBGraph::addCutNodes(const VSBGraph& source, std::span<const double> distances, int node,
                           VSBNode& copy, int index) {
  for (int slot = 0; slot < 3; ++slot) {
    const int far = source.neighbor({node, slot}).node();
    if (isKept(distances[far])) continue;
    // In this form a coordinate that both ends share comes out exactly.
    const Coord3D from = source.nodes_[node].position, along = source.nodes_[far].position - from;
    const double fraction = distances[node] / (distances[node] - distances[far]);
    copy.neighbors[slot] = {size(), 0};
    nodes_.push_back({from + fraction * along, {VSBSlot(index, slot), {}, {}}});
  }
}

// Closes each face that was cut: a walk from one cut node round the face's kept part ends at
// another, and the two are joined. The new edges make up the faces on the plane.
void VSBGraph::connectClippedNodes(int firstCut) {
  for (int cut = firstCut; cut < size(); ++cut) {
    VSBSlot end = nextCWNeighbor({cut, 0});
    while (end.node() < firstCut) end = nextCWNeighbor(end);
    join(end, {cut, 2});
  }
}

// A new face with only two corners has no area, so the edges that lead to it become one.
bool VSBGraph::removeDegenerateFaces(int firstCut, std::span<int> newIndex) {
  bool any = false;
  for (int cut = firstCut; cut < size(); ++cut) {
    const int other = neighbor({cut, 1}).node();
    if (other > cut && other == neighbor({cut, 2}).node()) {
      join(neighbor({cut, 0}), neighbor({other, 0}));
      newIndex[cut] = newIndex[other] = goes;
      any = true;
    }
  }
  return any;
}

VSBGraph VSBGraph::copyAndClip(const COrientedPlane& plane) const {
  VSBGraph copy = *this;
  std::vector<double> distances;
  if (getDistances(plane, distances) < size()) {
    copy.renumberDepthFirst(distances);
    copy.clipInPlace(plane);
  }
  return copy;
}

// Numbers the kept nodes as a search through them meets them, highest slot first; then the rest.
void VSBGraph::renumberDepthFirst(std::span<const double> distances) {
  constexpr int unnumbered = -1;
  std::vector<int> newIndex(size(), unnumbered), stack;
  int count = 0;
  for (int start = size() - 1; start >= 0; --start) stack.push_back(start);
  while (!stack.empty()) {
    const int node = stack.back();
    stack.pop_back();
    if (newIndex[node] != unnumbered || !isKept(distances[node])) continue;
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

Coord3D VSBGraph::center() const {
  Coord3D sum;
  for (const VSBNode& node : nodes_) sum += node.position;
  return sum / size();
}

// Each face is a fan of triangles, and each triangle makes a signed tetrahedron with the centre.
double VSBGraph::volume() const {
  if (nodes_.empty()) return 0;
  auto& walked = scratch.walked;
  walked.assign(size(), {});
  const Coord3D middle = center();
  double sum = 0;
  for (int node = 0; node < size(); ++node) {
    const Coord3D apex = nodes_[node].position;
    for (int slot = 0; slot < 3; ++slot) {
      if (walked[node][slot]) continue;
      const VSBSlot start(node, slot);
      Coord3D twiceArea, spoke;
      for (VSBSlot end = nextCWNeighbor(start); end != start; end = nextCWNeighbor(end)) {
        walked[end.node()][end.slot()] = true;
        const Coord3D nextSpoke = nodes_[end.node()].position - apex;
        twiceArea += cross(spoke, nextSpoke);
        spoke = nextSpoke;
      }
      sum += dot(apex - middle, twiceArea);
    }
  }
  return sum / 6;
}

}  // namespace zem
