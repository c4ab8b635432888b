/*
 * Keeps a chain's or surface's elements beside their liveness records, and checks both mesh and
 * elements before handing any out. Iterators hold an index and read through part().
 * EdgeSetIterator sums the element spans when it is made, and ndlist uses those sums to place
 * nodes along the chain.
 */
#include "engine/mesh/edgeset.h"

#include <algorithm>
#include <ostream>

namespace zem {

namespace {

void requireAlive(const Liveness& element) {
  if (!element.alive()) throw ErrProgrammingError("An element of the set does not exist");
}

}  // namespace

void SubDimensionalSet::add(Element& element, bool reversed) {
  // Both vectors grow together, so one index finds an element and its liveness.
  parts_.push_back({&element, reversed});
  partsAlive_.push_back(element.liveness());
}

std::span<const SubDimensionalSet::Part> SubDimensionalSet::parts() const {
  // Called only for its throw once the mesh is freed; a set made without a mesh skips it.
  if (hadMesh_) mesh();
  std::ranges::for_each(partsAlive_, requireAlive);
  return parts_;
}

const SubDimensionalSet::Part& SubDimensionalSet::part(int index) const {
  const auto i = checkedIndex(index, parts_.size());
  if (hadMesh_) mesh();
  // Checks this element alone, so a step of an iterator does not scan the whole set.
  requireAlive(partsAlive_[i]);
  return parts_[i];
}

SubDimensionalSet::Part SubDimensionalIterator::current() const { return set().part(index_); }

EdgeSetIterator::EdgeSetIterator(const EdgeSet& set) : SubDimensionalIterator(set) {
  start_.reserve(set.size());
  for (const SubDimensionalSet::Part& part : set.parts()) {
    // Stored before the addition: spans 2, 3 and 4 give starts 0, 2 and 5, and a total of 9.
    start_.push_back(total_);
    total_ += part.element->span();
  }
}

double EdgeSetIterator::startDistance() const {
  return index() < std::ssize(start_) ? start_[index()] : total_;
}

std::ostream& operator<<(std::ostream& os, const EdgeSetIterator& iterator) {
  return os << "EdgeSetIterator(" << iterator.startDistance() << ")";
}

std::unique_ptr<SubDimensionalIterator> EdgeSet::iterator() const {
  return std::make_unique<EdgeSetIterator>(*this);
}

std::unique_ptr<SubDimensionalIterator> FaceSet::iterator() const {
  return std::make_unique<SubDimensionalIterator>(*this);
}

std::vector<EdgeNodeDistance> EdgeSet::ndlist() const {
  const EdgeSetIterator spans(*this);
  std::vector<EdgeNodeDistance> list;
  for (int i = 0; const auto [element, reversed] : parts()) {
    const int last = element->nfuncnodes() - 1;
    // A reversed element is walked from its last node, so its distances are measured from there
    // too.
    const Coord3D start = element->funcnode(reversed ? last : 0).position();
    for (int n = 0; n <= last; ++n) {
      FuncNode& node = element->funcnode(reversed ? last - n : n);
      // Compares with the last entry only, so a closed chain lists its first node again at its
      // end.
      if (!list.empty() && list.back().node.get() == &node) continue;
      const int index = static_cast<int>(list.size());
      list.push_back({&node, index, spans.startDistances()[i] + norm(node.position() - start), 0});
    }
    ++i;
  }
  for (EdgeNodeDistance& entry : list) entry.fraction = entry.distance / spans.total();
  return list;
}

std::vector<FuncNode*> FaceSet::getNodes() const {
  std::vector<FuncNode*> nodes;
  for (const Part& part : parts()) {
    std::ranges::copy(part.element->funcnodes(), std::back_inserter(nodes));
  }
  // Brings repeats of a shared node side by side, since std::unique drops only adjacent ones.
  std::ranges::sort(nodes, {}, &Node::index);
  nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
  return nodes;
}

}  // namespace zem
