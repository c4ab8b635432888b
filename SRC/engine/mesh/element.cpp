/*
 * Binds a master element to actual mesh nodes and answers from them: which unknowns and equation
 * rows the element touches, what a field is worth at given points, and which skeleton element it
 * came from. One walk over the function nodes sets the local order, so the counts, maps and values
 * of the unknowns agree with one another. Field output, for one point or many, goes through the
 * same sampling helper. Attached data is the one part that const methods change. The builders at
 * the end put interface elements on the nodes of a bulk element.
 */
#include "engine/mesh/element.h"

#include <algorithm>

#include "engine/material/material.h"
#include "engine/mesh/femesh.h"
#include "engine/physics/elementevaluator.h"

namespace zem {
namespace {

/// At each point, the value whose component c is component(evaluator, c).
std::vector<OutputValue> sample(const FEMesh& mesh, const Element& element, const Field& field,
                                std::span<const MasterCoord> points, auto component) {
  return atEachPoint(mesh, element, points, [&](const ElementEvaluator& at) {
    OutputValue value = field.newOutputValue();
    for (int c = 0; c < field.ndof(); ++c) value.values()[c] = component(at, c);
    return value;
  });
}

template <class Boundary>
std::unique_ptr<Boundary> buildBoundary(int dimension, const MasterElement& master,
                                        std::span<Node* const> corners, const Element& bulk) {
  // Only the dimension is tested here. A number of nodes that does not suit the master element
  // throws from the ElementBase constructor, once the intermediate nodes have been found.
  if (master.dimension() != dimension) {
    throw ErrProgrammingError(concat(master, " is not ", dimension, "-dimensional"));
  }
  auto boundary = std::make_unique<Boundary>(master, bulk.getIntermediateNodes(corners));
  boundary->dependOn(bulk);  // whose nodes it shares
  return boundary;
}

}  // namespace

// The base is built first, so a wrong number of nodes throws before they are copied into nodes_,
// whose capacity is fixed.
Element::Element(const MasterElement& master, std::span<Node* const> nodes,
                 const Material* material)
    : ElementBase(master, nodes.size()), nodes_(nodes.begin(), nodes.end()), material_(material) {
  // funcnode() casts these nodes to FuncNode without a test, and this loop is what makes that cast
  // valid.
  for (int i : master.funcnodes()) {
    if (!nodes_[i]->asFuncNode()) {
      throw ErrProgrammingError(concat("Node ", i, " of ", master, " must be a function node"));
    }
  }
}

Node& Element::getCornerNode(int i) const {
  // With 4 corners, 5 wraps to 1. A negative i skips the remainder, since -4 % 4 is 0 and would
  // pass the check as corner 0.
  return *nodes_[masterelement()
                     .cornernodes()[checkedIndex(i < 0 ? i : i % ncorners(), ncorners())]];
}

std::vector<Node*> Element::getIntermediateNodes(std::span<Node* const> corners) const {
  const MasterElement& master = masterelement();
  // These are the caller's own pointers, with no search among this element's nodes.
  if (master.fun_order() == 1) return {corners.begin(), corners.end()};

  std::vector<int> local;
  for (const Node* corner : corners) {
    // Compares coordinates exactly, not pointers, so a corner may be another Node object at the
    // same place. Past the linear case, the nodes returned are this element's own.
    const auto found = std::ranges::find(nodes_, corner->position(), &Node::position);
    if (found != nodes_.end()) local.push_back(found - nodes_.begin());
  }
  // Turns the local numbers of the corners into those of the whole run of nodes. Two corners mean
  // an edge, and any other number is taken as a face.
  local = corners.size() == 2 ? master.getIntermediateEdgeNodes(local)
                              : master.getIntermediateFaceNodes(local);
  std::vector<Node*> result;
  result.reserve(local.size());
  for (int i : local) result.push_back(nodes_[i]);
  return result;
}

void Element::setSkeletonElement(CSkeletonBase& skeleton, const CSkeletonElement& element) {
  origin_ = {&skeleton, element.getUid(), element.getIndex()};
}

CSkeletonElement* Element::get_skeleton_element() const {
  const CSkeletonBase* const skeleton = origin_.skeleton.get();
  // The index must be in range before the lookup, as the skeleton may have shrunk. The uid then
  // tells whether that place still holds the same element: if index 7 was stored with uid 40 and
  // now holds uid 52, the result is null. No search is made for uid 40 elsewhere.
  if (!skeleton || origin_.index >= skeleton->nelements()) return nullptr;
  CSkeletonElement& element = skeleton->getElement(origin_.index);
  return element.getUid() == origin_.uid ? &element : nullptr;
}

CSkeletonElement& Element::skeletonElement() const {
  if (CSkeletonElement* const element = get_skeleton_element()) return *element;
  throw ErrProgrammingError(concat("Element ", index_, " has no skeleton element"));
}

Node& Element::getSegmentNode(const FEMesh& mesh, int edge, int end) const {
  const auto ends = skeletonElement().getSegmentNodes(checkedIndex(edge, tet::edges.size()));
  // The skeleton node's index serves as the mesh node's number, so `mesh` must number these nodes
  // as the skeleton does.
  return mesh.getNode(ends[checkedIndex(end, 2)]->getIndex());
}

int Element::ndof() const {
  int count = 0;
  for (const FuncNode* node : funcnodes()) count += node->ndof();
  return count;
}

// Entry i is the mesh's number of local degree of freedom i. If function nodes 0 and 1 have 3 and
// 1 of them, node 0 fills entries 0 to 2 and node 1 entry 3.
PerLocalDoF<int> Element::localDoFmap() const {
  PerLocalDoF<int> map;
  for (const FuncNode* node : funcnodes()) {
    for (const DegreeOfFreedom* dof : node->dofs().entries()) map.push_back(dof->dofindex());
  }
  return map;
}

PerLocalDoF<double> Element::localDoFs(const FEMesh& mesh) const {
  PerLocalDoF<double> values;
  // Follows the map's order, so value i belongs to entry i of localDoFmap().
  for (int dof : localDoFmap()) values.push_back(mesh.get_dofvalue(dof));
  return values;
}

// Holds the rows of this one equation, grouped by function node. With 3 rows at each node, those
// of node n start at entry 3n.
PerLocalDoF<int> Element::localEqnMap(const Equation& equation) const {
  PerLocalDoF<int> map;
  for (const FuncNode* node : funcnodes()) {
    for (const NodalEquation* row : node->equations().entries(equation)) {
      map.push_back(row->ndq_index());
    }
  }
  return map;
}

OutputValue Element::outputField(const FEMesh& mesh, const Field& field,
                                 const MasterPosition& point) const {
  // One point goes in, so the vector has a front to take.
  return outputFields(mesh, field, std::array{point.mastercoord()}).front();
}

std::vector<OutputValue> Element::outputFields(const FEMesh& mesh, const Field& field,
                                               std::span<const MasterCoord> points) const {
  return sample(mesh, *this, field, points,
                [&](const ElementEvaluator& at, int c) { return at.value(field, c); });
}

OutputValue Element::outputFieldDeriv(const FEMesh& mesh, const Field& field, int direction,
                                      const MasterPosition& point) const {
  return outputFieldDerivs(mesh, field, direction, std::array{point.mastercoord()}).front();
}

std::vector<OutputValue> Element::outputFieldDerivs(const FEMesh& mesh, const Field& field,
                                                    int direction,
                                                    std::span<const MasterCoord> points) const {
  // Checked before any sampling, so a bad direction throws even when there are no points.
  const int axis = checkedIndex(direction, 3);
  return sample(mesh, *this, field, points,
                [&](const ElementEvaluator& at, int c) { return at.gradient(field, c)[axis]; });
}

// Does not look for an entry of the same name, so duplicates can arise. The index returned holds
// until an earlier entry is deleted, which moves the later ones down.
int Element::appendData(ElementData* data) const {
  data_.push_back(data);
  return static_cast<int>(data_.size()) - 1;
}

int Element::getIndexByName(std::string_view name) const {
  const auto found = std::ranges::find_if(
      data_, [&](const ElementData* data) { return data && data->name() == name; });
  return found == data_.end() ? -1 : static_cast<int>(found - data_.begin());
}

ElementData* Element::getDataByName(std::string_view name) const {
  const int i = getIndexByName(name);
  return i < 0 ? nullptr : data_[i];
}

// A replaced entry keeps its index. For a new name, emplace_back adds a slot and returns a
// reference to it, so either branch yields something to assign to.
void Element::setDataByName(ElementData& data) const {
  const int i = getIndexByName(data.name());
  (i < 0 ? data_.emplace_back() : data_[i]) = &data;
}

// Removes one entry at most. Deleting a from [a, b, a] leaves [b, a], where the name a is found
// again, at index 1.
void Element::delDataByName(std::string_view name) const {
  if (const int i = getIndexByName(name); i >= 0) delData(i);
}

std::string Element::repr() const {
  std::string text(masterelement().name());
  for (const Node* node : nodes_) text += concat(' ', *node);
  return text;
}

std::unique_ptr<FaceBoundaryElement> buildFaceBoundary(const MasterElement& master,
                                                       std::span<Node* const> corners,
                                                       const Element& bulk) {
  return buildBoundary<FaceBoundaryElement>(2, master, corners, bulk);
}

std::unique_ptr<EdgeBoundaryElement> buildEdgeBoundary(const MasterElement& master,
                                                       std::span<Node* const> corners,
                                                       const Element& bulk) {
  return buildBoundary<EdgeBoundaryElement>(1, master, corners, bulk);
}

}  // namespace zem
