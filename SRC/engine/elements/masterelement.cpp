/*
 * Builds a reference element from a mapping family and a field family. The constructor walks the
 * nodes of the larger family, lets each ProtoNode find its roles, edges and faces by geometry, and
 * files its index in the role lists, on which the node counts and the walks along edges and faces
 * rely. from_master interpolates positions with the mapping functions, and to_master inverts that
 * with repeated steps through the Jacobian. gausspointtable turns a polynomial degree into a table
 * number and leaves the choice to gptable, where integration_reduction applies.
 */
#include "engine/elements/masterelement.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "common/runtime/zemcerr.h"

namespace zem {

int integration_reduction = 0;

namespace {

template <class T>
bool contains(std::span<const T> items, const T& item) {
  return std::ranges::find(items, item) != items.end();
}

bool onlyMaps(const ProtoNode& node) { return node.mapping() && !node.func(); }

}  // namespace

// The comparisons are exact, since every coordinate of a node is a multiple of one half. The shapes
// are convex, so a node on the line of an edge or in the plane of a face lies on it.
ProtoNode::ProtoNode(const MasterElementType& type, int index, const Coord3D& position)
    : position_(position),
      index_(index),
      mapping_(contains(type.mapping.nodes, position)),
      func_(contains(type.field.nodes, position)) {
  const ElementShape& shape = getShape(type.field.shape);
  corner_ = contains(shape.corners(), position);

  const auto to = [&](int corner) { return shape.corners()[corner] - position; };
  for (int e = 0; const auto& [a, b] : shape.edges()) {
    // A node that coincides with a or b gives a zero vector and so a zero product, which puts a
    // corner on each edge that ends there. For (0.5, 0.5, 0) between (1, 0, 0) and (0, 1, 0), the
    // vectors (0.5, -0.5, 0) and (-0.5, 0.5, 0) are parallel.
    if (cross(to(a), to(b)) == Coord3D()) edges_.push_back(e);
    ++e;
  }
  for (int f = 0; const auto& [a, b, c] : shape.faces()) {
    if (dot(cross(to(a), to(b)), to(c)) == 0) faces_.push_back(f);
    ++f;
  }
}

std::ostream& operator<<(std::ostream& os, const ProtoNode& node) {
  return os << "ProtoNode" << node.mastercoord();
}

MasterElement::MasterElement(const MasterElementType& type)
    : type_(type),
      shape_(getShape(type.field.shape)),
      mapfunction_(type.mapping),
      shapefunction_(type.field) {
  // The larger family has all the nodes of the smaller, in the same order.
  const ShapeFamily& larger =
      mapfunction_.size() > shapefunction_.size() ? type.mapping : type.field;
  for (const Coord3D& position : larger.nodes) {
    const int index = nnodes();
    // The node is built here and then moved in, because its constructor is private and open to
    // this friend class but not to the vector.
    const ProtoNode& node = protonodes_.emplace_back(ProtoNode(type, index, position));
    const bool exterior = !node.edges().empty() || !node.faces().empty();
    // Indices arrive in ascending order, which pairs function n of a family with entry n of its
    // list. With Quad4 for the map and Quad8 for the field, mapnodes_ becomes 0, 2, 4, 6.
    if (node.mapping()) mapnodes_.push_back(index);
    if (node.func()) funcnodes_.push_back(index);
    if (node.corner()) cornernodes_.push_back(index);
    if (node.func() && exterior) exteriorfuncnodes_.push_back(index);
  }
}

int MasterElement::nedgemapnodes_only() const {
  return std::ranges::count_if(
      protonodes_, [](const ProtoNode& node) { return onlyMaps(node) && node.nedges() == 1; });
}

int MasterElement::nfacemapnodes_only() const {
  return std::ranges::count_if(protonodes_, [](const ProtoNode& node) {
    return onlyMaps(node) && node.edges().empty() && node.faces().size() == 1;
  });
}

int MasterElement::ninteriormapnodes_only() const {
  return std::ranges::count_if(protonodes_, [](const ProtoNode& node) {
    return onlyMaps(node) && node.edges().empty() && node.faces().empty();
  });
}

std::vector<int> MasterElement::getIntermediateEdgeNodes(std::span<const int> corners) const {
  if (corners.size() != 2) throw ErrProgrammingError("Bad edge number!");
  std::vector<int> nodes = funcnodesAlong(corners, 1);
  // funcnodesAlong leaves out the end of a side. For corners 0 and 1 of a Tet10 field it returns
  // 0, 4, and this completes 0, 4, 1.
  nodes.push_back(corners[1]);
  return nodes;
}

std::vector<int> MasterElement::getIntermediateFaceNodes(std::span<const int> corners) const {
  // The corners of the four faces add up to 3, 4, 5 and 6.
  const int sum = std::accumulate(corners.begin(), corners.end(), 0);
  // A repeated corner, as in 0, 0, 3, passes this test; funcnodesAlong then rejects it.
  if (corners.size() != 3 || sum < 3 || sum > 6) throw ErrProgrammingError("Bad face number!");
  // Each side leaves its end to the next one, so corners 0, 1, 2 of a Tet10 field give 0, 4, 1, 5,
  // 2, 6.
  return funcnodesAlong(corners, 3);
}

/// For the first sides of the polygon through the corners: its start, and the nodes inside it.
std::vector<int> MasterElement::funcnodesAlong(std::span<const int> corners, int nsides) const {
  if (dimension() != 3) throw ErrProgrammingError(concat(name(), " is not three-dimensional."));
  std::vector<int> nodes;
  for (int side = 0; side < nsides; ++side) {
    const ProtoNode& start = protonode(corners[side]);
    const ProtoNode& end = protonode(corners[(side + 1) % corners.size()]);
    if (&start == &end || !start.corner() || !end.corner()) {
      throw ErrProgrammingError("Unexpected node ordering!");
    }
    // Two different corners of a tetrahedron share exactly one edge, so the search finds it.
    const int edge = *std::ranges::find_first_of(start.edges_, end.edges_);
    nodes.push_back(start.index());
    for (const ProtoNode& node : protonodes_) {
      if (node.func() && !node.corner() && contains(node.edges(), edge)) {
        nodes.push_back(node.index());
      }
    }
  }
  return nodes;
}

Coord3D MasterElement::from_master(std::span<const Coord3D> mapNodes,
                                   const MasterCoord& point) const {
  const ShapeValues functions = mapfunction_.evaluate(point);
  Coord3D sum;
  for (int n = 0; n < functions.size; ++n) sum += functions.values()[n] * mapNodes[n];
  return sum;
}

MasterCoord MasterElement::to_master(std::span<const Coord3D> mapNodes,
                                     const Coord3D& point) const {
  constexpr double squaredTolerance = 1e-10;
  constexpr int maxUpdates = 100;

  MasterCoord x;
  Coord3D residual = point - from_master(mapNodes, x);
  int updates = 0;
  // At least one step is taken, which for an affine volume map is already exact up to rounding. A
  // point well off a line or a surface keeps its residual and uses up all 100 steps.
  do {
    x = x + MasterCoord(jacobian(mapNodes, x).inverse() * residual);
    residual = point - from_master(mapNodes, x);
  } while (norm2(residual) > squaredTolerance && ++updates < maxUpdates);
  return x;
}

// With product rules, degree 3 needs ceil(4 / 2) = 2 points in each direction and degree 4 needs
// ceil(5 / 2) = 3. For other shapes the degree itself is the table number.
const GaussPtTable& MasterElement::gausspointtable(int order) const {
  // n points in each direction are exact up to degree 2n - 1.
  return gptable(shape_.hasProductRules() ? static_cast<int>(std::ceil((order + 1.0) / 2)) : order);
}

const GaussPtTable& MasterElement::gptable(int order) const {
  if (order >= ngauss_sets()) {
    zemcerr << "MasterElement::gptable: i=" << order << " size=" << ngauss_sets() << std::endl;
    throw ErrResourceShortage(concat("GaussPtTable: No table for order of integration = ", order,
                                     " in element ", name()));
  }
  // With a reduction of 2, order 1 becomes -1 and is raised to table 0. The upper bound matters
  // when the reduction is negative.
  const long reduced = static_cast<long>(order) - integration_reduction;
  return gptable_vec()[std::clamp<long>(reduced, 0, ngauss_sets() - 1)];
}

void MasterElement::dumpDetails() const {
  zemcerr << "MasterElement::dumpDetails: " << name() << std::endl;
  for (const ProtoNode& node : protonodes_) {
    const ZEMcerrIndent indent(4);
    zemcerr << node << std::endl;
  }
  const ZEMcerrIndent indent(2);
  zemcerr << "funcnodes=[" << funcnodes_ << ']' << std::endl;
  zemcerr << "mapnodes=[" << mapnodes_ << ']' << std::endl;
  zemcerr << "cornernodes=[" << cornernodes_ << ']' << std::endl;
  zemcerr << "exteriorfuncnodes=[" << exteriorfuncnodes_ << ']' << std::endl;
}

std::ostream& operator<<(std::ostream& os, const MasterElement& element) {
  return os << element.name();
}

}  // namespace zem
