/*
 * Derives values from the node list that segments, faces and elements share: indices, positions,
 * bounds, centre and VTK forms. Most of these are collected node by node, so results line up with
 * getNodes(). Segments and faces also find the elements that use them, by searching the element
 * list of their first node rather than keeping a list of their own.
 */
#include "engine/skeleton/multinodeselectable.h"

#include <functional>
#include <ostream>
#include <utility>

#include <vtkCell.h>
#include <vtkIdList.h>

#include "common/runtime/zemerror.h"
#include "engine/skeleton/cskeletonelement.h"

namespace zem {
namespace {

template <class Get>
auto perNode(NodeSpan nodes, Get get) {
  // The decayed type makes the list hold values even if the getter returns a reference. Its fixed
  // capacity of four is enough for an element and needs no heap.
  PerNode<std::decay_t<std::invoke_result_t<Get, CSkeletonNode*>>> values;
  for (CSkeletonNode* node : nodes) values.push_back(std::invoke(get, node));
  return values;
}

}  // namespace

int CSkeletonMultiNodeSelectable::getNodeIndexIntoList(const CSkeletonNode& node) const {
  // This searches all four slots, including those a segment or face leaves null. They cannot
  // match, since the address of a node is never null.
  const auto found = std::ranges::find(nodes_, &node);
  return found == nodes_.end() ? -1 : static_cast<int>(found - nodes_.begin());
}

int CSkeletonMultiNodeSelectable::getNodeOrder(const CSkeletonNode& a,
                                               const CSkeletonNode& b) const {
  const int i = getNodeIndexIntoList(a);
  if (i < 0) return 0;
  // The cycle wraps round: in a face with nodes A, B, C, the order of C and A is 1, and that of A
  // and C is -1. In a segment each node follows the other, so both orders give 1.
  if (nodes_[(i + 1) % nnodes_] == &b) return 1;
  // Adding nnodes_ first keeps the remainder from going negative: for i = 0 of three nodes, (0 + 3
  // - 1) % 3 is 2.
  return nodes_[(i + nnodes_ - 1) % nnodes_] == &b ? -1 : 0;
}

PerNode<int> CSkeletonMultiNodeSelectable::getNodeIndices() const {
  return perNode(getNodes(), &CSkeletonNode::getIndex);
}

boost::container::flat_set<int, std::less<>, PerNode<int>>
CSkeletonMultiNodeSelectable::getNodesIndexSet() const {
  const PerNode<int> indices = getNodeIndices();
  return {indices.begin(), indices.end()};
}

PerNode<CSkeletonNode*> CSkeletonMultiNodeSelectable::get_node_children() const {
  return perNode(getNodes(), &CSkeletonNode::last_child<CSkeletonNode>);
}

CRectangularPrism CSkeletonMultiNodeSelectable::boundingBox() const {
  CRectangularPrism box;
  for (const CSkeletonNode* node : getNodes()) box.swallow(node->position());
  return box;
}

void CSkeletonMultiNodeSelectable::printNodes(std::ostream& os) const {
  os << '[';
  const char* separator = "";
  for (const CSkeletonNode* node : getNodes()) {
    os << std::exchange(separator, ", ") << node->getUid() << ' ' << node->position();
  }
  os << ']';
}

Coord3D CSkeletonMultiNodeSelectable::center() const {
  Coord3D sum;
  for (const CSkeletonNode* node : getNodes()) sum += node->position();
  return sum / nnodes_;
}

bool CSkeletonMultiNodeSelectable::active(const CSkeletonBase& skeleton) const {
  // One active node is enough.
  return std::ranges::any_of(getNodes(), [&](const auto* node) { return node->active(skeleton); });
}

vtkSmartPointer<vtkIdList> CSkeletonMultiNodeSelectable::getPointIds() const {
  const auto ids = vtkSmartPointer<vtkIdList>::New();
  ids->Allocate(nnodes_);
  for (const CSkeletonNode* node : getNodes()) ids->InsertNextId(node->getIndex());
  return ids;
}

vtkSmartPointer<vtkCell> CSkeletonMultiNodeSelectable::getVtkCell() const {
  const PerNode<Coord3D> positions = perNode(getNodes(), &CSkeletonNode::position);
  return cellAt({positions.data(), positions.size()});
}

ElementList CSkeletonElementPart::getElements() const {
  ElementList sharing;
  // An element that uses this part has all its nodes, so it must be in the first node's list. That
  // holds only while the nodes' lists are kept up to date.
  for (CSkeletonElement* element : node(0).elements()) {
    const auto isCorner = [&](const CSkeletonNode* other) { return element->hasNode(*other); };
    if (std::ranges::all_of(getNodes().subspan(1), isCorner)) sharing.push_back(element);
  }
  return sharing;
}

CSkeletonElement& CSkeletonElementPart::getElement(int i) const {
  // Each call repeats the whole search, so a loop over the elements does better to call
  // getElements() once. The index is checked against what was found, not against the stored count.
  const ElementList sharing = getElements();
  return *sharing[checkedIndex(i, sharing.size())];
}

}  // namespace zem
