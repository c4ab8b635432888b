/*
 * Evaluates an element's shape functions and fields at one point at a time. The constructor
 * gathers what does not depend on the point; moveTo() then stores shape values, lab gradients and
 * weight by way of place(), and the field queries sum those arrays over the nodes. Values of
 * degrees of freedom are not stored, so a query joins the last point's shapes with the mesh's
 * current values.
 */
#include "engine/physics/elementevaluator.h"

namespace zem {

// The Jacobian of an affine element is taken here, at any point, once and for all.
ElementEvaluator::ElementEvaluator(const FEMesh& mesh, const Element& element)
    : mesh_(mesh),
      element_(element),
      nfuncnodes_(element.nfuncnodes()),
      dofmap_(element.localDoFmap()),
      mapNodes_(element.mapNodePositions()),
      jacobian_(element.masterelement().jacobian(
          mapNodes(), MasterGaussPoint(element.masterelement().gptable_vec().front(), 0))),
      inverse_(jacobian_.inverse()),
      determinant_(jacobian_.determinant()) {
  // Checked once here, because dofvalue() later uses these numbers without a check.
  for (int dof : dofmap_) checkedIndex(dof, mesh.ndof());
  for (int n = 0, column = 0; n < nfuncnodes_; ++n) {
    nodes_[n] = &element.funcnode(n);
    // A running sum: nodes with 3, 3 and 1 degrees of freedom begin at columns 0, 3 and 6.
    firstColumns_[n] = column;
    column += nodes_[n]->ndof();
  }
}

void ElementEvaluator::place(const auto& point, std::span<const double> values,
                             std::span<const Coord3D> masterderivs) {
  // This must come before the gradients below, which use inverse_.
  if (const MasterElement& master = element_.masterelement(); !master.affine()) {
    jacobian_ = master.jacobian(mapNodes(), point);
    inverse_ = jacobian_.inverse();
    determinant_ = jacobian_.determinant();
  }
  mastercoord_ = point.mastercoord();
  for (int n = 0; n < nfuncnodes_; ++n) {
    values_[n] = values[n];
    // The chain rule: in an element stretched to twice the master's length along an axis, the
    // gradient along it is halved.
    gradients_[n] = masterderivs[n] * inverse_;
  }
}

void ElementEvaluator::moveTo(const MasterGaussPoint& point) {
  const ShapeFunction& functions = element_.masterelement().shapefunction();
  place(point, functions.values(point), functions.masterderivs(point));
  // Read after place(), which may have renewed the determinant.
  weight_ = point.tableWeight() * determinant_;
}

void ElementEvaluator::moveTo(const MasterCoord& point) {
  const ShapeValues functions = element_.masterelement().shapefunction().evaluate(point);
  place(point, functions.values(), functions.masterderivs());
  weight_ = determinant_;
}

auto ElementEvaluator::sumOverNodes(const Field& field, auto term) const {
  decltype(term(0, 0)) sum{};
  for (int n = 0; n < nfuncnodes_; ++n) {
    // The test comes first because localindex() throws for a field that the node lacks.
    if (hasField(n, field)) sum += term(n, localindex(n, field));
  }
  return sum;
}

double ElementEvaluator::value(const Field& field, int component) const {
  return sumOverNodes(field, [&](int n, int j) { return dofvalue(j + component) * values_[n]; });
}

Coord3D ElementEvaluator::gradient(const Field& field, int component) const {
  return sumOverNodes(field, [&](int n, int j) { return dofvalue(j + component) * gradients_[n]; });
}

Coord3D ElementEvaluator::vectorValue(const Field& field) const {
  return sumOverNodes(field, [&](int n, int j) { return vectorAt(j) * values_[n]; });
}

Matrix3 ElementEvaluator::vectorGradient(const Field& field) const {
  return sumOverNodes(field, [&](int n, int j) { return outer(vectorAt(j), gradients_[n]); });
}

}  // namespace zem
