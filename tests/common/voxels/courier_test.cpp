/*
 * Checks the couriers, which hand out voxels one at a time by start(), done(), next() and
 * currentPoint(). Shapes are compared with lists and counts worked out by hand, including boxes
 * that are flat, reversed or far outside the grid. The neighborhood couriers are compared with
 * slow models on plain sets, over random members and with some voxels inactive. Two helpers drain
 * a courier, one keeping the order and one not.
 */
#include <random>
#include <set>

#include "common/voxels/activearea.h"
#include "common/voxels/cmicrostructure.h"
#include "common/voxels/listcouriers.h"
#include "common/voxels/markcouriers.h"
#include "common/voxels/shapecouriers.h"
#include "support/expecterror.h"

namespace zem {
namespace {

using Voxels = std::vector<ICoord3D>;
using VoxelSet = std::set<ICoord3D>;

/// What the courier delivers. Starting it again must not revive it.
Voxels delivered(PixelSelectionCourier&& courier) {
  Voxels voxels;
  for (courier.start(); !courier.done(); courier.next()) voxels.push_back(courier.currentPoint());
  courier.start();
  EXPECT_TRUE(courier.done());
  return voxels;
}

// For models that predict which voxels come but not in what order. Repeated deliveries would go
// unnoticed here.
VoxelSet deliveredSet(PixelSelectionCourier&& courier) {
  const Voxels voxels = delivered(std::move(courier));
  return {voxels.begin(), voxels.end()};
}

class Couriers : public testing::Test {
protected:
  // Voxels have side 1, so points and voxel coordinates agree; three different counts expose a
  // mix-up of axes.
  CMicrostructure ms{"sample", {11, 12, 13}, {11, 12, 13}};
  PixelSet set{ms.sizeInPixels(), ms};
};

TEST_F(Couriers, Boxes) {
  BoxSelection box(ms, {{2, 2, 1}, {0, 0, 0}});
  EXPECT_EQ(to_string(box), "BoxSelection((0, 0, 0), (2, 2, 1))");
  EXPECT_EQ(delivered(std::move(box)), Voxels({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}));
  // A voxel that is covered only in part counts: x from 0.2 to 0.4 still gives the layer x = 0. A
  // box without thickness, as in the next check, gives none.
  EXPECT_EQ(delivered(BoxSelection(ms, {{0.2, 0, 0}, {0.4, 2, 1}})),
            Voxels({{0, 0, 0}, {0, 1, 0}}));
  EXPECT_EQ(delivered(BoxSelection(ms, {{1, 0, 0}, {1, 2, 1}})), Voxels());
  EXPECT_EQ(delivered(BoxSelection(ms, {{-5, 0, 0}, {-1, 2, 1}})), Voxels());
  // Bounds this large do not fit an int, so they must be clipped to the grid before conversion.
  // All 11 voxels along x remain, and one each along y and z.
  EXPECT_EQ(delivered(BoxSelection(ms, {{-1e99, -1, -1}, {1e99, 1, 1}})).size(), 11U);
}

TEST_F(Couriers, BallsAndEllipsoids) {
  EXPECT_EQ(delivered(CircleSelection(ms, {5.5, 5.5, 5.5}, 1)),
            Voxels({{5, 5, 5}, {6, 5, 5}, {5, 6, 5}, {5, 5, 6}}));
  // The point is a corner shared by eight voxels, whose centers lie 0.866 away, the root of 0.75.
  // Hence 0.9 reaches all eight and 0.8 none, and a negative or NaN radius must also give none.
  for (const auto& [radius, count] :
       {std::pair{0.9, 8}, {0.8, 0}, {-2, 0}, {NAN, 0}, {1e30, 11 * 12 * 13}}) {
    EXPECT_EQ(std::ssize(delivered(CircleSelection(ms, {5, 5, 5}, radius))), count) << radius;
  }

  // Voxels measure 0.5 by 1 by 2 and the ellipsoid has its center at (1, 1, 2) with half axes 1,
  // 1, 2. In those units the voxel x = 1 gives 0.0625 + 0.25 + 0.25, which is inside, while x = 0
  // gives 0.5625 + 0.5, just over 1.
  CMicrostructure stretched("stretched", {10, 10, 10}, {5, 10, 20});
  const VoxelRange middle({{1, 0, 0}, {3, 2, 2}});
  EXPECT_TRUE(
      std::ranges::equal(delivered(EllipseSelection(stretched, {2, 0, 4}, {0, 2, 0})), middle));
  EXPECT_EQ(delivered(EllipseSelection(ms, {0, 3, 0}, {4, 3, 2})), Voxels());
}

TEST_F(Couriers, SetsAreReadAtTheStartButIntersectedAsTheyWere) {
  set.add({{3, 0, 0}, {1, 2, 0}, {9, 9, 9}});
  BoxSelection box(ms, {{-1, 0, 0}, {5, 5, 5}});
  IntersectSelection common(ms, set, box);
  GroupSelection group(ms, set);
  // The intersection was worked out when it was built and still delivers this voxel; the group
  // selection reads the set only at its start and no longer finds it.
  set.remove({{1, 2, 0}});
  EXPECT_EQ(delivered(std::move(common)), Voxels({{1, 2, 0}, {3, 0, 0}}));
  EXPECT_EQ(delivered(std::move(group)), Voxels({{3, 0, 0}, {9, 9, 9}}));

  PointSelection outside(&ms, {-1, 0, 0});
  EXPECT_EQ(delivered(IntersectSelection(ms, set, outside)), Voxels());
}

TEST_F(Couriers, ExpandingOneVoxelGivesABall) {
  set.add({5, 5, 5});
  // The counts are those of whole-number points within the radius: 6 neighbors at distance 1, then
  // 12 at 1.41, 8 at 1.73 and 6 at 2. Radius 5 just fits, as x runs from 0 to 10 around 5.
  for (const auto& [radius, count] : {std::pair{0.0, 1},
                                      {1, 7},
                                      {1.5, 19},
                                      {1.8, 27},
                                      {2, 33},
                                      {3, 123},
                                      {5, 515},
                                      {INFINITY, 11 * 12 * 13}}) {
    // The result holds only the voxels gained, hence the 1 for the original, and the set itself
    // stays as it was for the next radius.
    EXPECT_EQ(1 + set.expand(radius).nset(), count) << radius;
  }
  EXPECT_ERROR(set.shrink(-1), ErrUserError, "The radius must not be negative.");
}

/// Random members and a random inactive tenth, beside models that work on sets of voxels.
class Neighborhoods : public Couriers {
protected:
  Neighborhoods() {
    std::mt19937 random(2);
    for (const ICoord3D v : ms.voxels()) {
      // The share of members rises from none at x = 0 to all at x = 10, so the thresholds below
      // meet every density.
      if (static_cast<int>(random() % 10) < v[0]) set.addWithoutCheck(v);
      if (random() % 10 == 0) area.add_pixels({v});
    }
    ms.setCurrentActiveArea(&area);
    members.insert(set.members().begin(), set.members().end());
  }

  static Voxels neighbors(const ICoord3D& v, const VoxelSet& among) {
    Voxels found;
    // The end of the range is excluded, hence the 2. Places outside the grid need no check, since
    // the set never holds them, so at most 26 neighbors are found.
    for (const ICoord3D w : VoxelRange({v - ICoord3D(1, 1, 1), v + ICoord3D(2, 2, 2)})) {
      if (w != v && among.contains(w)) found.push_back(w);
    }
    return found;
  }

  ActiveArea area{ms.sizeInPixels(), ms.size(), ms};
  VoxelSet members;
};

TEST_F(Neighborhoods, DespeckleFillsUntilNothingChanges) {
  for (const int n : {-1, 9, 14, 20, 27}) {
    VoxelSet grown = members, added;
    // Repeats whole passes until one adds nothing. An added voxel can only raise the counts of
    // others, so the order within a pass does not affect the final set.
    for (std::size_t before = 0; before != grown.size();) {
      before = grown.size();
      for (const ICoord3D v : ms.voxels()) {
        // Even for n = -1 one neighbor is needed, and for 27 nothing can be added, since there are
        // only 26.
        if (!ms.isActive(v) || std::ssize(neighbors(v, grown)) < std::max(n, 1)) continue;
        if (grown.insert(v).second) added.insert(v);
      }
    }
    EXPECT_EQ(deliveredSet(DespeckleSelection(ms, set, n)), added) << n;
  }
}

TEST_F(Neighborhoods, ElkcepsedTakesTheSmallestCandidateFirst) {
  for (const int n : {0, 4, 7, 9, 11, 13, 27}) {
    VoxelSet left = members, candidates = members, removed;
    while (!candidates.empty()) {
      // The order matters because an inactive member is judged once, with the neighbors left at
      // that moment, while active ones return whenever a neighbor is removed.
      const ICoord3D v = candidates.extract(candidates.begin()).value();
      if (std::ssize(neighbors(v, left)) >= n) continue;
      removed.insert(left.extract(v));
      for (const ICoord3D& w : set.activeAmong(neighbors(v, left))) candidates.insert(w);
    }
    EXPECT_EQ(deliveredSet(ElkcepsedSelection(ms, set, n)), removed) << n;
  }
}

TEST_F(Neighborhoods, ExpandAndShrinkMeasureEveryPair) {
  for (const double radius : {0.9, 1.0, 1.5, 2.3}) {
    VoxelSet added, removed;
    for (const ICoord3D v : ms.voxels()) {
      if (members.contains(v)) continue;
      for (const ICoord3D& member : members) {
        // Squares avoid a root. Radius 0.9 finds no pair at all, since distinct voxels are at
        // least 1 apart.
        if (norm2(v - member) > radius * radius) continue;
        if (ms.isActive(v)) added.insert(v);
        // Only voxels of the grid are tried as outsiders, so the border of the grid does not by
        // itself wear a member away.
        removed.insert(member);
      }
    }
    EXPECT_EQ(deliveredSet(ExpandSelection(ms, set, radius)), added) << radius;
    EXPECT_EQ(deliveredSet(ShrinkSelection(ms, set, radius)), removed) << radius;
  }
}

}  // namespace
}  // namespace zem
