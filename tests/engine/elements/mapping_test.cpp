/*
 * Places element nodes with known maps and checks what the elements make of them: lengths, areas
 * and volumes, gradients, and the way back from lab to master space. The tests start from
 * `skewed`, an affine map whose effects can be worked out by hand; one bends space first, so that
 * Jacobians vary within an element. `placed` turns a map into node positions, which then go into
 * the element's `jacobian`, `from_master` and `to_master`.
 */
#include <gtest/gtest.h>

#include "allelements.h"

namespace zem {
namespace {

/// The lab positions of the mapping nodes, when master space is carried there by `map`.
std::vector<Coord3D> placed(const MasterElement& element, const auto& map) {
  // Listed in the order of `mapnodes()`, not by node index; nodes that carry only a function are
  // left out.
  std::vector<Coord3D> nodes;
  for (const int n : element.mapnodes()) {
    nodes.push_back(map(element.protonode(n).mastercoord().components()));
  }
  return nodes;
}

// The axis (1, 2, 2) has length 3, so dividing by 3 makes it a unit vector.
const Matrix3 turn = rotateAboutAxis(0.7, Coord3D(1, 2, 2) / 3);

/// Shears, stretches by 2, 3 and 4, and turns out of the coordinate planes.
Coord3D skewed(const Coord3D& x) {
  // The matrix is upper triangular, so before the turn the x axis stays on itself and the xy plane
  // in itself. Hence the first columns of `turn` span a placed line or surface, and its third
  // column is the surface's normal. The determinant is 2 * 3 * 4 = 24.
  return turn * (Matrix3({2, 0.5, 1}, {0, 3, -1}, {0, 0, 4}) * x) + Coord3D(5, 6, 7);
}

TEST(Mapping, MeasuresLengthsAreasAndSignedVolumes) {
  // Each is the master element's size times the stretch in its own dimensions: a line of 2 by 2, a
  // triangle of 1/2 by 2 * 3, a square of 4 by 6, a tetrahedron of 1/6 by 24.
  const std::pair<const char*, double> cases[] = {
      {"D3_3", 2 * 2}, {"T6_6", 6 / 2.0}, {"Q4_8", 6 * 4}, {"TET4_10", 24 / 6.0}};
  for (const auto& [name, expected] : cases) {
    const MasterElement& element = master(name);
    for (const double mirror : {1, -1}) {
      const auto nodes = placed(element, [&](const Coord3D& x) { return mirror * skewed(x); });
      const GaussPtTable& table = element.gausspointtable(2);
      double measure = 0;
      for (int i = 0; i < table.size(); ++i) {
        const MasterGaussPoint point(table, i);
        measure += point.tableWeight() * element.jacobian(nodes, point).determinant();
      }
      // Negating all coordinates turns a solid inside out, so only a volume changes sign; a length
      // or an area stays positive.
      EXPECT_NEAR(measure, element.dimension() == 3 ? mirror * expected : expected, 1e-13) << name;
    }
  }
}

TEST(Mapping, GivesTheGradientOfALinearFieldAlongTheElement) {
  const Coord3D slope(1, -2, 3);
  for (const MasterElement* element : allElements()) {
    const MasterCoord point = pointInside(*element);
    const Matrix3 inverse = element->jacobian(placed(*element, skewed), point).inverse();
    const ShapeValues functions = element->shapefunction().evaluate(point);
    Coord3D gradient;
    // `n` counts functions while `node` is an index among all nodes; the two differ where some
    // nodes only map, as in D3_2.
    for (int n = 0; const int node : element->funcnodes()) {
      const double value = dot(slope, skewed(element->protonode(node).mastercoord().components()));
      gradient += value * (functions.masterderivs()[n++] * inverse);
    }
    // Node values say nothing of how the field changes across a line or surface, so the expected
    // gradient is the slope's projection on the element's own directions. For a solid that is the
    // whole slope.
    Coord3D tangential;
    for (int axis = 0; axis < element->dimension(); ++axis) {
      tangential += dot(slope, turn.column(axis)) * turn.column(axis);
    }
    EXPECT_LT(norm(gradient - tangential), 1e-13) << *element;
  }
}

TEST(Mapping, IsInvertedOnCurvedElementsOfEveryDimension) {
  const auto bent = [](const Coord3D& x) {
    return skewed(x + 0.1 * Coord3D(x[0] * x[1], x[0] * x[0], x[1] * x[1]));
  };
  for (const MasterElement* element : allElements()) {
    const auto nodes = placed(*element, bent);
    const MasterCoord point = pointInside(*element);
    const MasterCoord found = element->to_master(nodes, element->from_master(nodes, point));
    EXPECT_LT(norm((found - point).components()), 1e-5) << *element;
    // The bend is needed here: under `skewed` alone every element would have a constant Jacobian.
    // Elements mapped by corners of a line, triangle or tetrahedron keep one even so, to the last
    // bit.
    EXPECT_EQ(element->affine(), element->jacobian(nodes, point).matrix() ==
                                     element->jacobian(nodes, element->center()).matrix())
        << *element;
  }
}

TEST(Mapping, ProjectsAPointThatIsOffASurface) {
  const MasterElement& triangle = master("T6_6");
  const auto nodes = placed(triangle, skewed);
  const MasterCoord point = pointInside(triangle);
  const Coord3D normal = triangle.jacobian(nodes, point).normal();
  EXPECT_LT(norm(normal - turn.column(2)), 1e-14);
  // Moving along the normal must not change the master position that is found.
  const MasterCoord found = triangle.to_master(nodes, skewed(point.components()) + normal);
  EXPECT_LT(norm((found - point).components()), 1e-14);
}

}  // namespace
}  // namespace zem
