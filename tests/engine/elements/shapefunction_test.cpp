/*
 * Checks the shape functions of every element, both those that map it and those that interpolate
 * fields, against properties that any such family must have. `forEachFamily` hands each test a
 * family together with its nodes, function n belonging to `nodes[n]`. Values, derivatives and the
 * tables at Gauss points are compared with one another, so no formula is repeated here. The last
 * test covers the text forms of positions.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "allelements.h"

namespace zem {
namespace {

/// Calls check(element, functions, their nodes) for both families of every element.
void forEachFamily(const auto& check) {
  // The trace names the element in any failure, since the checks themselves do not.
  for (const MasterElement* element : allElements()) {
    SCOPED_TRACE(element->name());
    check(*element, element->mapfunction(), element->mapnodes());
    check(*element, element->shapefunction(), element->funcnodes());
  }
}

TEST(ShapeFunctions, AreOneAtTheirOwnNodeAndZeroAtTheOthers) {
  forEachFamily([](const MasterElement& element, const ShapeFunction& functions, auto nodes) {
    ASSERT_EQ(functions.size(), std::ssize(nodes));
    for (int n = 0; n < functions.size(); ++n) {
      for (const int node : nodes) {
        // Compared without a tolerance: the values at nodes must be exactly 1 and 0.
        EXPECT_EQ(functions.value(n, element.protonode(node).mastercoord()), node == nodes[n]);
      }
    }
  });
}

TEST(ShapeFunctions, ReproducePolynomialsOfTheirDegree) {
  forEachFamily([](const MasterElement& element, const ShapeFunction& functions, auto nodes) {
    const MasterCoord point = pointInside(element);
    // Degree 0 makes f equal to 1 everywhere, which checks that the functions sum to 1.
    for (int degree = 0; degree <= functions.degree(); ++degree) {
      const auto f = [degree](const MasterCoord& x) {
        // All three coordinates have different weights, so functions that mixed up two axes would
        // not pass.
        return std::pow(0.5 + x[0] - 2 * x[1] + 3 * x[2], degree);
      };
      double sum = 0;
      for (int n = 0; n < functions.size(); ++n) {
        sum += point.shapefunction(functions, n) * f(element.protonode(nodes[n]).mastercoord());
      }
      EXPECT_NEAR(sum, f(point), 1e-14);
    }
  });
}

// A central difference is exact for a function that is quadratic in each direction.
TEST(ShapeFunctions, HaveTheDerivativesOfTheirDifferences) {
  forEachFamily([](const MasterElement& element, const ShapeFunction& functions, auto) {
    const MasterCoord x = pointInside(element);
    for (int n = 0; n < functions.size(); ++n) {
      for (int j = 0; j < 3; ++j) {
        // Half a step each way makes the distance 1, so the difference needs no division. For x²
        // it is (x + 1/2)² - (x - 1/2)² = 2x. The points may lie outside the element, which does
        // not matter to polynomials.
        const MasterCoord h(axisVector(j) / 2);
        EXPECT_NEAR(x.mdshapefunction(functions, n, j),
                    functions.value(n, x + h) - functions.value(n, x - h), 1e-14);
      }
    }
    // The first index past the end, a negative one, and a fourth axis must all be refused.
    EXPECT_THROW(functions.value(functions.size(), x), ErrBadIndex);
    EXPECT_THROW(functions.masterderiv(-1, 0, x), ErrBadIndex);
    EXPECT_THROW(functions.masterderiv(0, 3, x), ErrBadIndex);
  });
}

TEST(ShapeFunctions, AreTabulatedAtEveryGaussPoint) {
  forEachFamily([](const MasterElement& element, const ShapeFunction& functions, auto) {
    for (const GaussPtTable& table : element.gptable_vec()) {
      for (int i = 0; i < table.size(); ++i) {
        const MasterGaussPoint point(table, i);
        const ShapeValues expected = functions.evaluate(table.points[i].position);
        // Tabulated numbers must equal freshly evaluated ones bit for bit, not just closely.
        EXPECT_TRUE(std::ranges::equal(functions.values(point), expected.values()));
        EXPECT_TRUE(std::ranges::equal(functions.masterderivs(point), expected.masterderivs()));
        // Index 1 exists in every family, as the smallest has two functions.
        EXPECT_EQ(point.shapefunction(functions, 1), expected.values()[1]);
        EXPECT_EQ(point.mdshapefunction(functions, 1, 0), expected.masterderivs()[1][0]);
      }
    }
  });
}

TEST(MasterPositions, HaveTextForms) {
  MasterCoord point(1, 0, 7);
  EXPECT_EQ(to_string(point), "(1, 0, 7)");
  // Printing through the base class adds the name of the kind of position.
  EXPECT_EQ(to_string<MasterPosition>(point), "MasterCoord(1, 0, 7)");
  EXPECT_EQ(to_string(MasterGaussPoint(master("T3_3").gptable(0), 0)),
            "GaussPoint(0.333333, 0.333333, 0, weight=0.5)");

  std::istringstream text(" ( 0.5 ,2 ) (3, 4, 5)");
  EXPECT_TRUE(text >> point);
  // Only two coordinates are read, so the third keeps its 7.
  EXPECT_EQ(point.components(), Coord3D(0.5, 2, 7));
  // A third number in the parentheses makes the stream bad, but by then 3 and 4 have been stored.
  EXPECT_TRUE((text >> point).bad());
  EXPECT_EQ(point.components(), Coord3D(3, 4, 7));
}

}  // namespace
}  // namespace zem
