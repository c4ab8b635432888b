#include "engine/mesh/edgeset.h"

#include <algorithm>
#include <ostream>

namespace zem {

std::span<const SubDimensionalSet::Part> SubDimensionalSet::parts() const {
  if (hadMesh_) mesh();
  return parts_;
}

SubDimensionalSet::Part SubDimensionalIterator::current() const {
  return set().parts()[checkedIndex(index_, set().size())];
}

EdgeSetIterator::EdgeSetIterator(const EdgeSet& set) : SubDimensionalIterator(set) {
  start_.reserve(set.size());
  for (const SubDimensionalSet::Part& part : set.parts()) {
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
    const Coord3D start = element->funcnode(reversed ? last : 0).position();
    for (int n = 0; n <= last; ++n) {
      FuncNode& node = element->funcnode(reversed ? last - n : n);
      if (!list.empty() && list.back().node == &node) continue;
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
  std::ranges::sort(nodes, {}, &Node::index);
  nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
  return nodes;
}

}  // namespace zem
