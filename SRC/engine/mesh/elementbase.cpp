/*
 * Works out an element's geometry from the positions of its nodes. Most questions follow one path:
 * gather the map nodes' positions, then let the master element map a point or give the Jacobian
 * there. Weights, lab derivatives and normals are built on that Jacobian, and the element's size
 * on the weights.
 */
#include "engine/mesh/elementbase.h"

#include <ostream>

namespace zem {
namespace {

// The view does not own the positions. Callers pass a temporary, which lives until the end of the
// full expression, so the view must be used there and not stored.
std::span<const Coord3D> viewOf(const PerElementNode<Coord3D>& positions) {
  return {positions.data(), positions.size()};
}

std::string positionsText(const ElementBase& element) {
  std::string text;
  for (int i = 0; i < element.nnodes(); ++i) text += concat(' ', element.position(i));
  return text;
}

}  // namespace

// Scales the master element's weight to the lab: a table weight of 0.5 where the determinant is 4
// gives 2.
double GaussPoint::weight() const { return tableWeight() * element_->det_jacobian(*this); }

Coord3D GaussPoint::position() const { return element_->from_master(*this); }

ElementBase::ElementBase(const MasterElement& master, std::size_t nodeCount) : master_(master) {
  // The count is unsigned and nnodes() is not, so std::cmp_not_equal compares them by value,
  // without a conversion of sign.
  if (std::cmp_not_equal(nodeCount, nnodes())) {
    throw ErrProgrammingError(concat(master, " needs ", nnodes(), " nodes, not ", nodeCount));
  }
}

// Takes only the nodes that define the mapping, in the order of mapnodes(). It calls the virtual
// position(), so it cannot serve a constructor of this class.
PerElementNode<Coord3D> ElementBase::mapNodePositions() const {
  PerElementNode<Coord3D> positions;
  for (int i : master_.mapnodes()) positions.push_back(position(i));
  return positions;
}

Coord3D ElementBase::from_master(const MasterPosition& point) const {
  return master_.from_master(viewOf(mapNodePositions()), point.mastercoord());
}

MasterCoord ElementBase::to_master(const Coord3D& point) const {
  return master_.to_master(viewOf(mapNodePositions()), point);
}

Jacobian ElementBase::jacobian(const MasterPosition& point) const {
  return master_.jacobian(viewOf(mapNodePositions()), point.mastercoord());
}

Matrix3 ElementBase::Jdmasterdx(const MasterPosition& point) const {
  const Jacobian j = jacobian(point);
  return j.determinant() * j.inverse();
}

double ElementBase::realderiv(const ShapeFunction& functions, int n, int j,
                              const MasterPosition& point) const {
  const ShapeValues all = functions.evaluate(point.mastercoord());
  const Coord3D masterderiv = all.masterderivs()[checkedIndex(n, all.size)];
  // The chain rule: dN/dx_j is the sum over k of dN/dξ_k times dξ_k/dx_j, hence a row vector times
  // the inverse. On a line where x = 2ξ, a master derivative of 1 becomes 0.5.
  return (masterderiv * jacobian(point).inverse())[checkedIndex(j, 3)];
}

GaussPoints ElementBase::integrator(int order) const {
  return {{*this, master_.gausspointtable(std::max(order, 0))}};
}

// Each point goes back to this element for its weight and position, so the element must outlive
// the vector.
std::vector<GaussPoint> ElementBase::integration_points(int order) const {
  std::vector<GaussPoint> points;
  for (const GaussPoint& point : integrator(order)) points.push_back(point);
  return points;
}

// Integrates the constant 1, so the sum is exact where the determinant is constant over the
// element.
double ElementBase::span() const {
  double sum = 0;
  for (const GaussPoint& point : integrator(0)) sum += point.weight();
  return sum;
}

std::ostream& operator<<(std::ostream& os, const ElementBase& element) {
  return os << element.masterelement() << " nnodes=" << element.nnodes() << ':'
            << positionsText(element);
}

std::string ElementLite::repr() const { return concat(masterelement(), positionsText(*this)); }

Coord3D findNormal(const ElementBase& element, const MasterPosition& point) {
  return element.jacobian(point).normal();
}

std::vector<OutputValue> findNormals(const ElementBase& element,
                                     std::span<const MasterCoord> points) {
  std::vector<OutputValue> normals;
  for (const MasterCoord& point : points) {
    normals.emplace_back(std::make_shared<VectorOutputVal>(findNormal(element, point)));
  }
  return normals;
}

}  // namespace zem
