/*
 * Follows straight lines through grids of tetrahedra and checks every crossing on the way. A
 * helper collects the crossings between two points; one test looks for gaps between them, another
 * at what is crossed where a line leaves the unit box. The last asks a single element for its
 * entry and exit.
 */
#include "engine/skeleton/lineintersection.h"

#include <random>

#include <gtest/gtest.h>

#include "engine/skeleton/location.h"
#include "support/skeletonfixtures.h"

namespace zem {
namespace {

// Stores copies, since point is replaced on every step. The start must have an enclosing element
// because the pointer is dereferenced.
std::vector<LineIntersectionPoint> walk(CSkeletonBase& skeleton, const Coord3D& a,
                                        const Coord3D& b) {
  std::vector<LineIntersectionPoint> points;
  auto point = startLinearXSection(*enclosingElement(skeleton, a), skeleton, a, b);
  for (; point; point = point->next(skeleton)) {
    point->addTraversedElement(point->getElement());
    points.push_back(*point);
  }
  return points;
}

// Rounding can put a point of a face slightly outside, so the smallest weight may fall just below
// zero.
bool nearlyHolds(const CSkeletonElement& element, const Coord3D& point) {
  return std::ranges::min(tet::barycentricCoords(element.positions(), point)) > -1e-9;
}

class LineWalk : public testing::Test {
protected:
  const std::unique_ptr<CMicrostructure> microstructure = makeMicrostructure({1, 1, 1}, {1, 1, 1});
};

TEST_F(LineWalk, CoversEveryLineBetweenRoundPointsWithoutAGap) {
  std::mt19937 generator(1);
  const auto roundPoint = [&] {
    // Multiples of 0.1 put many lines exactly on nodes, segments and faces of the first grid, the
    // hard cases for a walk.
    return Coord3D::generate([&](int) { return 0.1 * static_cast<double>(generator() % 11); });
  };
  for (const auto& skeleton :
       {makeGrid(*microstructure, {10, 10, 10}), makeGrid(*microstructure, {3, 4, 5}),
        makeJitteredGrid(*microstructure, {5, 5, 5})}) {
    for (int i = 0; i < 2000; ++i) {
      const Coord3D a = roundPoint(), b = roundPoint();
      const auto points = walk(*skeleton, a, b);
      ASSERT_TRUE(!points.empty() && points.back().done()) << a << b;
      Coord3D from = a;
      double alpha = 0;
      for (const LineIntersectionPoint& point : points) {
        ASSERT_GT(point.alpha(), alpha + 1e-9) << a << b;
        // Elements are convex, so one that holds both ends of a stretch holds all of it. Each
        // stretch starts where the last ended, which leaves no gap.
        ASSERT_TRUE(nearlyHolds(point.getElement(), from)) << a << b;
        ASSERT_TRUE(nearlyHolds(point.getElement(), point.position())) << a << b;
        from = point.position();
        alpha = point.alpha();
      }
    }
  }
}

TEST_F(LineWalk, NamesWhatItCrossesAndStopsAtTheSideOfTheBox) {
  const auto skeleton = makeGrid(*microstructure, {2, 2, 2});
  for (const auto& [y, z, crossed] :
       {std::tuple(0.1, 0.2, "CSkeletonFace"), std::tuple(0.5, 0.2, "CSkeletonSegment"),
        std::tuple(0.5, 0.5, "CSkeletonNode")}) {
    const auto points = walk(*skeleton, {0.3, y, z}, {1.7, y, z});
    EXPECT_EQ(points.back().crossed()->classname(), crossed);
    EXPECT_NEAR(points.back().alpha(), 0.5, 1e-14);
    EXPECT_LT(points.end()[-2].alpha(), 0.49);
    EXPECT_NE(concat(points.back()).find(", alpha0.5, pos=(1, "), std::string::npos);
  }
  EXPECT_TRUE(walk(*skeleton, {1, 0.2, 0.3}, {2, 0.2, 0.3}).empty());
}

TEST_F(LineWalk, AnElementIsEnteredFromTheStartOnAndLeftUpToTheEnd) {
  const auto skeleton = makeGrid(*microstructure, {1, 1, 1});
  // Along y = z = 0.25 the middle element reaches from x = 0 to x = 0.5.
  const auto alphas = [&](double x0, double x1, double y = 0.25) {
    const auto [entry, exit] =
        lineIntersections(skeleton->getElement(4), *skeleton, {x0, y, y}, {x1, y, y});
    return concat(entry ? entry->alpha() : -1, ' ', exit ? exit->alpha() : -1);
  };
  // On this line x = 0 lies at (0 + 1) / 2 = 0.5 and x = 0.5 at 0.75. An entry counts from 0 to
  // just below 1, an exit from just above 0 to 1, and -1 stands for none.
  EXPECT_EQ(alphas(-1, 1), "0.5 0.75");
  EXPECT_EQ(alphas(0, 0.5), "0 1");
  EXPECT_EQ(alphas(-1, 0), "-1 -1");
  EXPECT_EQ(alphas(0.5, 1), "-1 -1");
  EXPECT_EQ(alphas(-1, 1, -0.25), "-1 -1");
}

}  // namespace
}  // namespace zem
