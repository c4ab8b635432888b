#include "engine/mesh/edgeset.h"

#include <algorithm>

namespace zem {

std::span<const SubDimensionalSet::Part> SubDimensionalSet::parts() const {
  if (hadMesh_) mesh();
  return parts_;
}

std::vector<EdgeNodeDistance> EdgeSet::ndlist() const {
  std::vector<EdgeNodeDistance> list;
  double length = 0;
  for (const auto [element, reversed] : parts()) {
    const int last = element->nfuncnodes() - 1;
    const Coord3D start = element->funcnode(reversed ? last : 0).position();
    for (int n = 0; n <= last; ++n) {
      FuncNode& node = element->funcnode(reversed ? last - n : n);
      if (!list.empty() && list.back().node == &node) continue;
      const int index = static_cast<int>(list.size());
      list.push_back({&node, index, length + norm(node.position() - start), 0});
    }
    length += element->span();
  }
  for (EdgeNodeDistance& entry : list) entry.fraction = entry.distance / length;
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
