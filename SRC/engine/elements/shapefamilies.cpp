/*
 * Computes the shape functions of lines, triangles, quadrilaterals and tetrahedra together with
 * their gradients in master space. The function template at() turns the three coordinates into
 * Dual variables, runs one family's formulas on them and copies the results into a ShapeValues.
 * The formulas must stand in the order of the nodes in their table, since values and nodes are
 * paired by index. The constants at the end tie each shape, its degrees, its nodes and its
 * evaluator together.
 */
#include "engine/elements/shapefamilies.h"

namespace zem {
namespace {

/// A value with its gradient. Arithmetic follows the rules of differentiation, so each function
/// below is written once and its derivatives are exact.
struct Dual {
  double value;
  Coord3D gradient;
};

Dual operator+(const Dual& a, const Dual& b) {
  return {a.value + b.value, a.gradient + b.gradient};
}
Dual operator-(const Dual& a, const Dual& b) {
  return {a.value - b.value, a.gradient - b.gradient};
}
// The product rule: at x = 3, x * x has the value 9 and the derivative 1 * 3 + 3 * 1 = 6.
Dual operator*(const Dual& a, const Dual& b) {
  return {a.value * b.value, a.gradient * b.value + a.value * b.gradient};
}
Dual operator+(double c, const Dual& a) { return {c + a.value, a.gradient}; }
Dual operator-(double c, const Dual& a) { return {c - a.value, Coord3D() - a.gradient}; }
Dual operator-(const Dual& a, double c) { return -c + a; }
Dual operator*(double c, const Dual& a) { return {c * a.value, c * a.gradient}; }
Dual operator/(const Dual& a, double c) { return {a.value / c, a.gradient / c}; }

template <std::size_t size>
using Functions = std::array<Dual, size>;

// clang-format off
constexpr Coord3D edge2Nodes[] = {{-1, 0, 0}, {1, 0, 0}};
Functions<2> edge2(Dual x, Dual, Dual) { return {(1 - x) / 2, (1 + x) / 2}; }

constexpr Coord3D edge3Nodes[] = {{-1, 0, 0}, {0, 0, 0}, {1, 0, 0}};
// At x = 0.5 the values are -0.125, 0.75 and 0.375: a function may be negative between the nodes
// while the sum stays 1.
Functions<3> edge3(Dual x, Dual, Dual) { return {x * (x - 1) / 2, 1 - x * x, x * (1 + x) / 2}; }

constexpr Coord3D tri3Nodes[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 0}};
Functions<3> tri3(Dual x, Dual y, Dual) { return {x, y, 1 - x - y}; }

// Around the rim: each corner, and then the middle of the side to the next.
constexpr Coord3D tri6Nodes[] = {{1, 0, 0}, {0.5, 0.5, 0},
                                 {0, 1, 0}, {0, 0.5, 0},
                                 {0, 0, 0}, {0.5, 0, 0}};
Functions<6> tri6(Dual x, Dual y, Dual) {
  const Dual L = 1 - x - y;
  return {x * (2 * x - 1), 4 * x * y,
          y * (2 * y - 1), 4 * y * L,
          L * (2 * L - 1), 4 * x * L};
}

constexpr Coord3D quad4Nodes[] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
Functions<4> quad4(Dual x, Dual y, Dual) {
  return {(1 - x) * (1 - y) / 4, (1 + x) * (1 - y) / 4,
          (1 + x) * (1 + y) / 4, (1 - x) * (1 + y) / 4};
}

// Around the rim likewise, and last the centre, which the serendipity family leaves out.
constexpr Coord3D quad9Nodes[] = {{-1, -1, 0}, {0, -1, 0},
                                  {1, -1, 0},  {1, 0, 0},
                                  {1, 1, 0},   {0, 1, 0},
                                  {-1, 1, 0},  {-1, 0, 0},
                                  {0, 0, 0}};
// The third factor of a corner function vanishes on the line through the two neighbouring mid-side
// nodes. At the centre each corner gives -1/4 and each side 1/2, which adds up to 1.
Functions<8> quad8(Dual x, Dual y, Dual) {
  return {(1 - x) * (1 - y) * (-1 - x - y) / 4, (1 - x * x) * (1 - y) / 2,
          (1 + x) * (1 - y) * (x - y - 1) / 4,  (1 + x) * (1 - y * y) / 2,
          (1 + x) * (1 + y) * (x + y - 1) / 4,  (1 - x * x) * (1 + y) / 2,
          (1 - x) * (1 + y) * (y - x - 1) / 4,  (1 - x) * (1 - y * y) / 2};
}
// Each function is a line function in x times one in y, so it is 1 only where both are at their
// own node.
Functions<9> quad9(Dual x, Dual y, Dual) {
  const auto [left, xMiddle, right] = edge3(x, {}, {});
  const auto [bottom, yMiddle, top] = edge3(y, {}, {});
  return {left * bottom,  xMiddle * bottom,
          right * bottom, right * yMiddle,
          right * top,    xMiddle * top,
          left * top,     left * yMiddle,
          xMiddle * yMiddle};
}

// The corners, and then the middle of edge e as node 4 + e.
constexpr Coord3D tet10Nodes[] = {{0, 0, 0},   {0, 1, 0},     {0, 0, 1}, {1, 0, 0},
                                  {0, 0.5, 0}, {0, 0.5, 0.5}, {0, 0, 0.5},
                                  {0.5, 0, 0}, {0.5, 0.5, 0}, {0.5, 0, 0.5}};
// Node 1 lies on the y axis, node 2 on z and node 3 on x, hence the order y, z, x.
Functions<4> tet4(Dual x, Dual y, Dual z) { return {1 - x - y - z, y, z, x}; }
Functions<10> tet10(Dual x, Dual y, Dual z) {
  const Dual L = 1 - x - y - z;
  return {L * (2 * L - 1), y * (2 * y - 1), z * (2 * z - 1), x * (2 * x - 1),
          4 * L * y,       4 * y * z,       4 * L * z,
          4 * L * x,       4 * x * y,       4 * x * z};
}
// clang-format on

template <auto functions>
ShapeValues at(const Coord3D& p) {
  ShapeValues result;
  // Each coordinate has the derivative 1 along itself. A direction that the formulas ignore gets a
  // zero gradient, which keeps the Jacobian's columns beyond the dimension at zero.
  for (const Dual& f : functions({p[0], {1, 0, 0}}, {p[1], {0, 1, 0}}, {p[2], {0, 0, 1}})) {
    result.valueArray[result.size] = f.value;
    // The index moves on here, so the value has to be stored first. Tet10 fills all ten entries; a
    // larger family needs a larger maxElementNodes.
    result.derivativeArray[result.size++] = f.gradient;
  }
  return result;
}

}  // namespace

// shape, degree, degree of the derivatives, nodes, functions
constexpr ShapeFamily Edge2ShapeFunction{"Line", 1, 0, edge2Nodes, at<edge2>};
constexpr ShapeFamily Edge3ShapeFunction{"Line", 2, 1, edge3Nodes, at<edge3>};
constexpr ShapeFamily Tri3ShapeFunction{"Triangle", 1, 0, tri3Nodes, at<tri3>};
constexpr ShapeFamily Tri6ShapeFunction{"Triangle", 2, 1, tri6Nodes, at<tri6>};
// The x * y term makes the gradients vary, so the derivative degree is 1 and
// MasterElement::affine() is false.
constexpr ShapeFamily Quad4ShapeFunction{"Quadrilateral", 1, 1, quad4Nodes, at<quad4>};
// Takes the first eight entries of the shared table, so the centre must stay last there.
constexpr ShapeFamily Quad8ShapeFunction{"Quadrilateral", 2, 2, {quad9Nodes, 8}, at<quad8>};
constexpr ShapeFamily Quad9ShapeFunction{"Quadrilateral", 2, 2, quad9Nodes, at<quad9>};
constexpr ShapeFamily Tet4ShapeFunction{"Tetrahedron", 1, 0, {tet10Nodes, 4}, at<tet4>};
constexpr ShapeFamily Tet10ShapeFunction{"Tetrahedron", 2, 1, tet10Nodes, at<tet10>};

}  // namespace zem
