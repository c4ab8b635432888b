// One element at one point: all that assembly and outputs ask about it, computed once.
//
//   ElementEvaluator at(mesh, element);
//   for (const GaussPoint& point : element.integrator(order)) {
//     at.moveTo(point);
//     energy += at.weight() * norm2(at.gradient(temperature));
//   }
#pragma once

#include <array>
#include <span>
#include <utility>
#include <vector>

#include "engine/mesh/element.h"
#include "engine/mesh/femesh.h"
#include "engine/physics/elementrows.h"
#include "engine/physics/field.h"

namespace zem {

/// A value for the caller's stack, so each thread has its own. It allocates nothing for an element
/// of up to 64 degrees of freedom, and is good until a field is defined or removed, or the mesh is
/// compacted. A node is given by its number among the function nodes; no index is checked.
class ElementEvaluator {
public:
  /// Call moveTo() before asking about a point. Throws ErrBadIndex if the element has degrees of
  /// freedom that the mesh has not.
  ElementEvaluator(const FEMesh& mesh, const Element& element);
  ElementEvaluator(const FEMesh& mesh, const Element& element, const MasterPosition& point)
      : ElementEvaluator(mesh, element) {
    moveTo(point.mastercoord());
  }

  const FEMesh& mesh() const { return mesh_; }
  const Element& element() const { return element_; }

  // The local degrees of freedom, which are the columns of a SmallSystem

  int nfuncnodes() const { return nfuncnodes_; }
  int ndof() const { return static_cast<int>(dofmap_.size()); }
  /// The mesh's number of each.
  std::span<const int> dofmap() const { return {dofmap_.data(), dofmap_.size()}; }
  bool hasField(int node, const Field& field) const { return nodes_[node]->dofs().has(field); }
  /// The column of the field's component 0 at the node; the others follow it. Throws ErrNoSuchField
  /// if the node lacks the field.
  int localindex(int node, const Field& field) const {
    return firstColumns_[node] + nodes_[node]->dofs().offset(field);
  }
  /// Read from the mesh at each call, as are the fields below, so a perturbed value shows at once.
  double dofvalue(int column) const { return mesh_.dofvalues()[dofmap_[column]]; }

  // The point

  /// The point must be of a rule for this element's shape.
  void moveTo(const MasterGaussPoint& point);
  /// Here the weight is the bare Jacobian determinant.
  void moveTo(const MasterCoord& point);

  const MasterCoord& mastercoord() const { return mastercoord_; }
  /// In the lab. Computed at each call.
  Coord3D position() const {
    return element_.masterelement().from_master(mapNodes(), mastercoord_);
  }
  const Jacobian& jacobian() const { return jacobian_; }
  /// The rule's weight times the Jacobian determinant.
  double weight() const { return weight_; }
  /// The field shape function of each node, and its gradient along the lab axes.
  std::span<const double> shapeValues() const { return std::span(values_).first(nfuncnodes_); }
  std::span<const Coord3D> shapeGradients() const {
    return std::span(gradients_).first(nfuncnodes_);
  }
  PointShapes shapes() const { return {weight_, shapeValues(), shapeGradients()}; }

  // Fields at the point. A field counts as zero at a node that lacks it.

  double value(const Field& field, int component = 0) const;
  Coord3D gradient(const Field& field, int component = 0) const;
  /// Of a field with three components.
  Coord3D vectorValue(const Field& field) const;
  /// Entry (i, j) is the derivative of component i along axis j.
  Matrix3 vectorGradient(const Field& field) const;

private:
  std::span<const Coord3D> mapNodes() const { return {mapNodes_.data(), mapNodes_.size()}; }
  void place(const auto& point, std::span<const double> values,
             std::span<const Coord3D> masterderivs);
  Coord3D vectorAt(int column) const {
    return {dofvalue(column), dofvalue(column + 1), dofvalue(column + 2)};
  }
  /// The sum of term(node, column of the field's component 0) over the nodes that have the field.
  auto sumOverNodes(const Field& field, auto term) const;

  const FEMesh& mesh_;
  const Element& element_;
  int nfuncnodes_;
  std::array<const FuncNode*, maxElementNodes> nodes_{};
  std::array<int, maxElementNodes> firstColumns_{};
  PerLocalDoF<int> dofmap_;
  PerElementNode<Coord3D> mapNodes_;

  Jacobian jacobian_;
  Matrix3 inverse_;
  double determinant_;

  MasterCoord mastercoord_;
  double weight_ = 0;
  std::array<double, maxElementNodes> values_{};
  std::array<Coord3D, maxElementNodes> gradients_;
};

/// What compute(evaluator) gives at each of the points.
std::vector<OutputValue> atEachPoint(const FEMesh& mesh, const Element& element,
                                     std::span<const MasterCoord> points, auto compute) {
  std::vector<OutputValue> results;
  results.reserve(points.size());
  ElementEvaluator at(mesh, element);
  for (const MasterCoord& point : points) {
    at.moveTo(point);
    results.push_back(compute(std::as_const(at)));
  }
  return results;
}

}  // namespace zem
