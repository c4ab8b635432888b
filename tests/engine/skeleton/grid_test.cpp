/*
 * Checks how a grid of nodes and tetrahedra is built: its numbers of objects, the order of its
 * indices, and what it refuses, reports and leaves behind when stopped. Building takes two steps,
 * createPointGrid and then createTetra with the same counts, and each may run only once on a
 * skeleton. Most tests rest on brokenInvariants, which returns an empty string for a sound
 * skeleton, and the last test damages copies to show that it does notice. The box measures 0.1 x
 * 0.3 x 1.1, so mixed-up axes show.
 */
#include <gtest/gtest.h>

#include "common/progress/progress.h"
#include "engine/skeleton/domainbox.h"
#include "support/expecterror.h"
#include "support/skeletonfixtures.h"
#include "support/worker.h"

namespace zem {
namespace {

class Grid : public testing::Test, public JitteredGrid {};

TEST_F(Grid, FillsItsBoxWithTheKnownNumbersOfObjects) {
  EXPECT_EQ(brokenInvariants(*skeleton), "");
  for (const auto arrangement : {TetArrangement::moderate, TetArrangement::middling}) {
    for (const int n : {1, 2, 3, 7}) {
      const auto grid = makeGrid(*microstructure, {n, n, n}, arrangement);
      EXPECT_EQ(brokenInvariants(*grid), "");
      EXPECT_EQ(grid->nnodes(), (n + 1) * (n + 1) * (n + 1));
      EXPECT_EQ(grid->nsegments(), 3 * n * (n + 1) * (2 * n + 1));
      // The 5n³ elements have 20n³ sides, to which the surface adds 12n² triangles; each face is
      // then counted twice, hence the half. For n = 2 that makes 104 faces, with 27 nodes, 90
      // segments and 40 elements.
      EXPECT_EQ(grid->nfaces(), 10 * n * n * n + 6 * n * n);
      EXPECT_EQ(grid->nelements(), 5 * n * n * n);
    }
  }
}

TEST_F(Grid, NumbersTheNodesAndElementsOfACube) {
  using Cells = std::vector<PerNode<int>>;
  const auto cells = [&](TetArrangement arrangement) {
    const auto cube = makeGrid(*microstructure, {1, 1, 1}, arrangement);
    // Indices run fastest along z, then x, then y.
    EXPECT_EQ(cube->getNode(1).position(), Coord3D(0, 0, 1.1));
    EXPECT_EQ(cube->getNode(2).position(), Coord3D(0.1, 0, 0));
    EXPECT_EQ(cube->getNode(4).position(), Coord3D(0, 0.3, 0));
    Cells indices;
    for (const auto* element : cube->elements()) indices.push_back(element->getNodeIndices());
    return indices;
  };
  EXPECT_EQ(cells(TetArrangement::middling),
            (Cells{{1, 5, 3, 0}, {5, 7, 3, 6}, {5, 4, 6, 0}, {3, 6, 2, 0}, {5, 6, 3, 0}}));
  EXPECT_EQ(cells(TetArrangement::moderate),
            (Cells{{1, 7, 3, 2}, {1, 5, 7, 4}, {2, 7, 6, 4}, {1, 2, 0, 4}, {1, 4, 7, 2}}));
}

TEST_F(Grid, RefusesBadCountsAndElementsWithoutChange) {
  const auto grid = newCSkeleton(*microstructure);
  // The last counts would need about 8 billion nodes, more than a 32-bit index can number.
  for (const ICoord3D counts : {ICoord3D(2, 0, 2), {-1, 1, 1}, {2000, 2000, 2000}}) {
    EXPECT_THROW(createPointGrid(*grid, counts), ErrUserError);
    EXPECT_THROW(createTetra(*grid, TetArrangement::moderate, counts), ErrUserError);
  }
  createPointGrid(*grid, {1, 2, 3});
  EXPECT_THROW(createPointGrid(*grid, {1, 2, 3}), ErrProgrammingError);
  // The first three also need 24 nodes, as 1 x 2 x 3 cubes do, so comparing totals isn't enough to
  // refuse them. The others need 16 and 36.
  for (const ICoord3D counts : {ICoord3D(2, 1, 3), {3, 2, 1}, {1, 3, 2}, {1, 1, 3}, {2, 2, 3}}) {
    EXPECT_THROW(createTetra(*grid, TetArrangement::moderate, counts), ErrUserError);
  }
  // The nodes are 0 to 23.
  EXPECT_THROW(grid->createElement({0, 1, 2, 24}), ErrBadIndex);
  EXPECT_ERROR(grid->createElement({0, 1, 2, 1}), ErrProgrammingError,
               "An element needs four different nodes");

  // Succeeds only if the refused calls above left no elements behind.
  createTetra(*grid, TetArrangement::moderate, {1, 2, 3});
  EXPECT_THROW(createTetra(*grid, TetArrangement::moderate, {1, 2, 3}), ErrProgrammingError);
  EXPECT_EQ(brokenInvariants(*grid), "");
}

TEST_F(Grid, ReportsEveryElementMade) {
  const auto grid = newCSkeleton(*microstructure);
  createPointGrid(*grid, {2, 1, 3});
  createTetra(*grid, TetArrangement::moderate, {2, 1, 3});
  const auto& progress =
      dynamic_cast<DefiniteProgress&>(findProgress("Creating elements from nodes"));
  EXPECT_EQ(progress.message(), "30/30 elements");
  EXPECT_FLOAT_EQ(progress.getFraction(), 1);
}

TEST_F(Grid, AStopLeavesWhatWasMade) {
  const auto grid = newCSkeleton(*microstructure);
  createPointGrid(*grid, {2, 2, 2});
  Worker([&] {
    // The stop is set before the work starts, yet the first cube is still finished: 5 of 40
    // elements.
    getProgress("Creating elements from nodes", DEFINITE)->stop();
    createTetra(*grid, TetArrangement::moderate, {2, 2, 2});
  }).join();
  EXPECT_EQ(grid->nelements(), 5);
}

TEST_F(Grid, KnowsTheSidesAndEdgesThatNodesAreOn) {
  const auto at = [&](double x, double y, double z) {
    return NodeArray<1>{&skeleton->addNode({x, y, z})};
  };
  const auto corner = at(0, 0, 0), edge = at(0.05, 0.3, 1.1), side = at(0, 0.1, 0.1);
  // The corner lies on three sides, and the first of them is the answer.
  EXPECT_EQ(onOuterFace(*skeleton, corner), OUTERFACE_XMIN);
  EXPECT_EQ(onOuterEdge(*skeleton, corner), OUTEREDGE_XMINYMIN);
  EXPECT_EQ(to_string(onOuterEdge(*skeleton, edge)), "(ymax, zmax)");
  EXPECT_EQ(onOuterEdge(*skeleton, side), OUTEREDGE_NONE);
  // Positions are compared exactly: 1e-17 is not 0, and 0.1 + 0.2 is slightly more than 0.3.
  EXPECT_EQ(onOuterFace(*skeleton, at(1e-17, 0.1 + 0.2, 1)), OUTERFACE_NONE);
  EXPECT_EQ(onSameOuterFace(*skeleton, corner, side), OUTERFACE_XMIN);
  EXPECT_EQ(onSameOuterFace(*skeleton, edge, side), OUTERFACE_NONE);
  EXPECT_FALSE(onOuterFace(*skeleton, OUTERFACE_NONE, corner));
  // No node at all is on any side, so the first side wins.
  EXPECT_EQ(onOuterFace(*skeleton, {}), OUTERFACE_XMIN);
  EXPECT_TRUE(edge[0]->movable_x() && !edge[0]->movable_y() && !edge[0]->movable_z());
}

TEST_F(Grid, TheInvariantsNoticeAHoleADentAndAFold) {
  const auto broken = [&](const auto& damage) {
    const auto copy = skeleton->completeCopy();
    EXPECT_EQ(brokenInvariants(*copy), "");
    damage(*copy);
    copy->cleanUp();
    return brokenInvariants(*copy);
  };
  const int inner = gridNodeIndex({3, 2, 4}, {1, 1, 1});
  EXPECT_NE(broken([](CSkeleton& s) { s.removeElement(s.getElement(4)); }), "");
  // Even a shift of 1e-17 off the surface counts as a dent.
  EXPECT_NE(broken([](CSkeleton& s) { s.getNode(0).unconstrainedMoveTo({1e-17, 0, 0}); }), "");
  EXPECT_NE(broken([&](CSkeleton& s) { s.getNode(inner).moveBy({0, 0, 0.6}); }), "");
}

}  // namespace
}  // namespace zem
