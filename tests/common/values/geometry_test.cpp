/*
 * Checks the points, boxes and small geometric functions on which other values are built.
 * Particular care goes to rounding, NaN and empty boxes, where a plain comparison or minimum would
 * give another answer.
 */
#include "common/values/geometry.h"

#include <numbers>

#include "common/runtime/zemerror.h"
#include "support/expecterror.h"

namespace zem {
namespace {

TEST(Coord, DiffersOnlyBeyondRounding) {
  // The shared 5s show that each component is judged by its own size: 1e-300 differs from 0
  // however large the others are.
  const auto differs = [](double a, double b) { return Coord3D(5, 5, a).differFrom({5, 5, b}); };
  EXPECT_FALSE(differs(0.0, -0.0));
  EXPECT_FALSE(differs(1, 1 + 0x1p-52));
  EXPECT_FALSE(differs(1, NAN));
  EXPECT_TRUE(differs(1, 1 + 0x1p-51));
  EXPECT_TRUE(differs(0, 1e-300));
}

TEST(Coord, RoundsOrdersAndPrints) {
  // Halves round away from zero, so -0.5 becomes -1 and 2.5 becomes 3.
  EXPECT_EQ(Coord3D(0.5, -0.5, 2.5).roundComponents(), ICoord3D(1, -1, 3));
  EXPECT_LT(ICoord3D(0, 9, 9), ICoord3D(1, 0, 0));
  EXPECT_LT(ICoord3D(1, 0, 9), ICoord3D(1, 1, 0));
  EXPECT_EQ(to_string(-Coord3D(0, 1, -2.5)), "(-0, -1, 2.5)");
  EXPECT_EQ(Coord2D(0.5, 0.5) -= ICoord2D(1, 2), Coord2D(-0.5, -1.5));
}

TEST(Coord, TurnDirections) {
  // Each path runs from the origin to (1, 0) and on to the end. Staying at (1, 0) counts as
  // straight, and returning to the origin as a U-turn.
  const std::pair<ICoord2D, const char*> cases[] = {{{1, 1}, "LEFT"},
                                                    {{1, -1}, "RIGHT"},
                                                    {{2, 0}, "STRAIGHT"},
                                                    {{1, 0}, "STRAIGHT"},
                                                    {{0, 0}, "UTURN"}};
  for (const auto& [end, turn] : cases) {
    EXPECT_EQ(to_string(turnDirection(ICoord2D::origin, {1, 0}, end)), turn);
  }
}

TEST(Box, SortsItsCorners) {
  const CRectangularPrism box({1, 5, 0}, {3, 2, 4});
  EXPECT_EQ(to_string(box), "CRectangularPrism((1, 2, 0), (3, 5, 4))");
  EXPECT_EQ(box.volume(), 24);
  EXPECT_EQ(box[5], Coord3D(1, 5, 4));
  // The last index is not the upper corner: it takes the lower y, 2.
  EXPECT_EQ(box[7], Coord3D(3, 2, 4));
  EXPECT_ERROR(box[8], ErrBadIndex, " Bad Index: 8");
  EXPECT_EQ(to_string(ICRectangle({2, 0}, {0, 1})), "ICRectangle((0, 0), (2, 1))");
}

TEST(Box, TheEmptyBoxBecomesWhatItSwallows) {
  CRectangularPrism box;
  EXPECT_EQ(box.volume(), 0);
  box.swallowPrism({{0, 0, 0}, {2, 4, 6}});
  box.swallowPrism({});
  box.swallow({NAN, 1, 1});
  // Each side moves out by half the box's size, here 1, 2 and 3. The empty box and the NaN point
  // before it changed nothing.
  box.expand(1);
  EXPECT_EQ(box, CRectangularPrism({-1, -2, -3}, {3, 6, 9}));
}

TEST(Geometry, TriangleAreaIsHalfTheCrossProduct) {
  const Coord3D a(1, 2, 3), b(-2, 0.5, 4), c(0, 7, -1);
  EXPECT_NEAR(triangleArea(a, b, c), norm(cross(b - a, c - a)) / 2, 1e-13);
  // These points lie on one line, where rounding could put a negative number under a square root.
  // The resulting NaN would fail this comparison.
  EXPECT_LT(triangleArea({0, 0, 0}, {0.1, 0.2, 0.3}, {0.3, 0.6, 0.9}), 1e-8);
}

TEST(Geometry, SincosHoldsAllRoundTheCircle) {
  // Steps of 15 degrees cover a full turn both ways, including the quadrant boundaries.
  for (int step = -24; step <= 24; ++step) {
    const double angle = step * std::numbers::pi / 12;
    double sine, cosine;
    sincos(angle, sine, cosine);
    EXPECT_NEAR(sine, std::sin(angle), 5e-16);
    EXPECT_NEAR(cosine, std::cos(angle), 5e-16);
  }
}

}  // namespace
}  // namespace zem
