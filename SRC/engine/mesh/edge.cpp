/*
 * Maps fractions along a straight master-space segment to positions, lengths and field values
 * through the element. A BoundaryEdge takes its two ends from the nodes given to add_node, so what
 * depends on its direction or length has meaning only once it is complete.
 */
#include "engine/mesh/edge.h"

#include <ostream>

namespace zem {

const Element& Edge::element() const { return element_.require("edge's element"); }

double Edge::lab_length() const {
  return norm(element().from_master(end_) - element().from_master(start_));
}

std::vector<Coord3D> Edge::position_(std::span<const double> fractions) const {
  std::vector<Coord3D> positions;
  for (double fraction : fractions) positions.push_back(element().from_master(pointAt(fraction)));
  return positions;
}

std::vector<OutputValue> Edge::outputFields(const FEMesh& mesh, const Field& field,
                                            std::span<const double> fractions) const {
  std::vector<MasterCoord> points;
  for (double fraction : fractions) points.push_back(pointAt(fraction));
  return element().outputFields(mesh, field, points);
}

EdgeGaussPoint::EdgeGaussPoint(const Edge& edge, const GaussPoint1& point) {
  const auto [fraction, weight] = point.mappedOnto(0, 1);
  mastercoord_ = edge.pointAt(fraction);
  position_ = edge.element().from_master(mastercoord_);
  const Matrix3 jacobian = edge.element().jacobian(mastercoord_).matrix();
  // The Jacobian times the whole edge's direction is the lab length per unit of fraction. If that
  // direction is (2, 0, 0) and the Jacobian scales by 3, a weight of 0.5 becomes 0.5 * 6 = 3.
  weight_ = weight * norm(jacobian * edge.direction().components());
}

void EdgeGaussPoint::print(std::ostream& os) const { os << "EdgeGaussPoint" << mastercoord_; }

void BoundaryEdge::add_node(const ElementFuncNodeIterator& node) {
  if (nodes_.empty()) start_ = node.mastercoord();
  nodes_.push_back(node);
  if (nodes_.size() == size_) end_ = node.mastercoord();
}

std::span<const ElementFuncNodeIterator> BoundaryEdge::nodes() const {
  // The test for empty also refuses an edge of size 0, which would otherwise pass as complete.
  if (nodes_.empty() || nodes_.size() < size_) {
    throw ErrProgrammingError("Cannot iterate over incomplete BoundaryEdge");
  }
  return nodes_;
}

double BoundaryEdge::fraction(const ElementFuncNodeIterator& node) const {
  return norm((node.mastercoord() - start_).components()) / master_length();
}

FuncNode& BoundaryEdge::endnode() const {
  // The signed size makes the index -1 when there are no nodes, which checkedIndex refuses.
  return nodes_[checkedIndex(std::ssize(nodes_) - 1, nodes_.size())].funcnode();
}

std::vector<EdgeGaussPoint> BoundaryEdge::integrator(int order) const {
  const std::span<const GaussPtTable1> rules = one_d_gauss_pts();
  std::vector<EdgeGaussPoint> points;
  // A negative order is raised to 0 and takes the table's first rule.
  for (const GaussPoint1& point : rules[checkedIndex(std::max(order, 0), rules.size())]) {
    points.emplace_back(*this, point);
  }
  return points;
}

}  // namespace zem
