/*
 * Snaps the nodes of whole skeletons to the boundaries between voxel categories and checks the
 * deputies that result. The tests go through a fixture helper that runs the snap, verifies the
 * deputy and notes how many nodes were snapped, using whatever criterion the fixture points to at
 * that moment. The nodes are shared by a skeleton and its deputies and hold the positions of the
 * active one, so a test that snaps the same grid again activates it first. Further tests cover
 * repeatability, failure halfway, and chains of refining and snapping.
 */
#include "engine/modifiers/snap/snapnodes.h"

#include <gtest/gtest.h>
#include <oneapi/tbb/global_control.h>

#include "common/runtime/random.h"
#include "engine/modifiers/refine/refine.h"
#include "engine/modifiers/skelmodcriterion.h"
#include "engine/skeleton/cdeputyskeleton.h"
#include "support/expecterror.h"
#include "support/skeletonfixtures.h"

namespace zem {
namespace {

/// A ball of radius 0.3 of the box's shortest side at its centre, in 12^3 voxels.
std::unique_ptr<CMicrostructure> ball(const Coord3D& size) {
  // The distance is measured in fractions of the box from the centre of each voxel, and 0.09 is
  // 0.3 squared. The same voxels therefore belong to the ball whatever the size of the box.
  return makeMicrostructure({12, 12, 12}, size, [](const ICoord3D& v) {
    const Coord3D p = (Coord3D(v[0], v[1], v[2]) + Coord3D(0.5, 0.5, 0.5)) / 12.0;
    return norm2(p - Coord3D(0.5, 0.5, 0.5)) < 0.09;
  });
}

class Snapping : public testing::Test {
protected:
  void SetUp() override { rndmseed(5); }

  /// Snaps, and checks that the result is a sound, active deputy of the skeleton.
  SkeletonOwner<CDeputySkeleton> snapped(CSkeletonBase& skeleton, SnapNodeTargets& targets) {
    // The criterion is read through the pointer at each call, so a test can exchange it
    // beforehand. It must outlive the call.
    SnapNodes snap(targets, *criterion);
    SkeletonOwner<CDeputySkeleton> deputy = snap.snap(skeleton);
    deputy->incrementTimestamp();  // as the application does
    EXPECT_TRUE(deputy->activated());
    // Snapping a deputy must give another deputy of the same sheriff, not one that hangs below the
    // first.
    EXPECT_EQ(&deputy->sheriffSkeleton(), &skeleton.sheriffSkeleton());
    EXPECT_EQ(brokenInvariants(*deputy), "");
    nsnapped = snap.getNumSnapped();
    return deputy;
  }

  AverageEnergy averageEnergy{0.9};
  const CSkelModCriterion* criterion = &averageEnergy;
  // Starts at a value that no snap can return, so that a count of 0 shows that a snap has run.
  int nsnapped = -1;
};

TEST_F(Snapping, PutsNodesOfAGridOnAPlaneBetweenVoxels) {
  // The category changes at x = 0.3; only the nodes at x = 0.5 can go there.
  const auto microstructure =
      makeMicrostructure({10, 10, 10}, {1, 1, 1}, [](const ICoord3D& v) { return v[0] < 3; });
  const auto grid = makeGrid(*microstructure, {2, 2, 2});
  const double before = grid->getHomogeneityIndex();
  for (const double alpha : {1.0, 0.9}) {
    const Unconditional always(alpha);
    // The object lives for one pass of the loop only, so the pointer is set anew in each pass
    // before it is used.
    criterion = &always;
    SnapAll all;
    const auto deputy = snapped(*grid, all);
    const NodePositionMap moved = deputy->getMovedNodes();
    EXPECT_EQ(nsnapped, std::ssize(moved));
    EXPECT_GT(nsnapped, 0);
    for (const auto& [node, position] : moved) {
      // The active deputy has moved the node, so its place before the snap has to be asked of the
      // grid.
      EXPECT_EQ(grid->nodePositionForSkeleton(*node)[0], 0.5) << *node;
      EXPECT_NEAR(position[0], 0.3, 1e-15) << *node;
    }
    EXPECT_GT(deputy->getHomogeneityIndex(), before);
    // Puts the nodes back to the grid's own positions, or the second alpha would start from the
    // snapped ones.
    grid->activate();
  }
}

TEST_F(Snapping, KeepsJitteredGridsSoundInBoxesOfAnySize) {
  for (const double side : {1.0, 0.1, 0.9, 3.9}) {
    const Coord3D size(side, side, side);
    const auto microstructure = ball(size);
    const auto grid = makeJitteredGrid(*microstructure, {4, 4, 4});
    const double before = grid->getHomogeneityIndex();
    SnapHeterogenous heterogeneous(1);
    const auto deputy = snapped(*grid, heterogeneous);
    EXPECT_GT(nsnapped, 0) << side;
    EXPECT_GT(deputy->getHomogeneityIndex(), before) << side;
    for (const auto& [node, position] : deputy->getMovedNodes()) {
      for (int axis = 0; axis < 3; ++axis) {
        // No tolerance is given: a node that rounding carried even slightly outside the box would
        // fail, which is why sides such as 0.1 and 3.9 are tried.
        EXPECT_TRUE(0 <= position[axis] && position[axis] <= size[axis]) << *node;
      }
    }
  }
}

TEST_F(Snapping, RepeatsItselfFromTheSameSeed) {
  const auto microstructure = ball({1, 1, 1});
  const auto grid = makeJitteredGrid(*microstructure, {3, 3, 3});
  SnapAll all;
  // The seed is set after the grid is made and again before the second snap, so both runs draw the
  // same random numbers. The grid must be activated in between to give them the same positions
  // too.
  rndmseed(3);
  const NodePositionMap first = snapped(*grid, all)->getMovedNodes();
  grid->activate();
  rndmseed(3);
  EXPECT_EQ(snapped(*grid, all)->getMovedNodes(), first);
}

TEST_F(Snapping, MovesTheSameNodesToTheSameBitsOnAnyNumberOfThreads) {
  const auto microstructure = ball({1, 1, 1});
  const auto grid = makeJitteredGrid(*microstructure, {5, 5, 5});
  std::vector<NodePositionMap> moved;
  for (const int threads : {1, 2, 8}) {
    // The limit holds for as long as this object lives, which here is one pass of the loop.
    const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    SnapHeterogenous heterogeneous(1);
    rndmseed(3);
    moved.push_back(snapped(*grid, heterogeneous)->getMovedNodes());
    grid->activate();
  }
  // Without this, three empty maps would pass as equal.
  EXPECT_FALSE(moved[0].empty());
  EXPECT_EQ(moved[1], moved[0]);
  EXPECT_EQ(moved[2], moved[0]);
}

TEST_F(Snapping, ChangesNothingWithoutTargets) {
  const auto microstructure = ball({1, 1, 1});
  const auto grid = makeGrid(*microstructure, {3, 3, 3});
  // Nothing has been selected on the new grid, so these targets are empty.
  SnapSelected selected;
  const auto deputy = snapped(*grid, selected);
  EXPECT_EQ(nsnapped, 0);
  EXPECT_TRUE(deputy->getMovedNodes().empty());
}

TEST_F(Snapping, StartsAfreshOnAnotherSkeleton) {
  const auto microstructure = ball({1, 1, 1});
  SnapAll all;
  {
    // This grid is destroyed at the end of the block while the targets live on. What they found on
    // it must not be used for the second grid, which has 36 nodes instead of 64.
    auto first = makeGrid(*microstructure, {3, 3, 3});
    snapped(*first, all);
  }
  const auto second = makeJitteredGrid(*microstructure, {2, 3, 2});
  const auto deputy = snapped(*second, all);
  EXPECT_GT(nsnapped, 0);
}

/// Turns every change down, or throws when asked.
class Refuse final : public CSkelModCriterion {
public:
  explicit Refuse(bool throws) : CSkelModCriterion(0.5, true), throws_(throws) {}
  ProvisionalChangesBase* getBestChange(
      std::span<ProvisionalChangesBase* const> changes) const override {
    // Throws only when there are changes to judge, so the failure comes in the middle of a snap,
    // after its deputy and first proposals have been made.
    if (throws_ && !changes.empty()) throw ErrUserError("refused");
    return nullptr;
  }

private:
  bool throws_;
};

TEST_F(Snapping, LeavesTheFamilyAsItWasWhenItFails) {
  const auto microstructure = ball({1, 1, 1});
  const auto grid = makeJitteredGrid(*microstructure, {3, 3, 3});
  const auto active = grid->deputyCopy();
  active->activate();
  const Coord3D where = grid->getNode(20).position();
  SnapAll all;
  const Refuse refuse(false), fail(true);
  SnapNodes quiet(all, refuse);
  EXPECT_TRUE(quiet.snap(*active)->getMovedNodes().empty());
  EXPECT_EQ(quiet.getNumSnapped(), 0);
  // The quiet snap made its own deputy the active one, so the earlier deputy has to be activated
  // again before the next check.
  active->activate();
  SnapNodes failing(all, fail);
  EXPECT_ERROR(failing.snap(*grid), ErrUserError, "refused");
  // After the exception the deputy that was active before is active again, although the snap was
  // asked of the grid, and the count of one deputy shows that the unfinished one is gone.
  EXPECT_TRUE(active->activated());
  EXPECT_EQ(grid->nDeputies(), 1);
  EXPECT_EQ(grid->getNode(20).position(), where);
}

TEST_F(Snapping, KeepsSkeletonsSoundAlongAChainWithRefinement) {
  const auto microstructure = ball({0.9, 0.9, 0.9});
  SkeletonOwner<CSkeleton> sheriff = makeJitteredGrid(*microstructure, {2, 2, 2});
  SkeletonOwner<CDeputySkeleton> deputy;
  CSkeletonBase* current = sheriff.get();
  CheckHomogeneity heterogeneous(0.95);
  Unconditionally always;
  SnapHeterogenous targets(0.99);
  for (int round = 0; round < 3; ++round) {
    Refine refine(&heterogeneous, &always, 0.9);
    SkeletonOwner<CSkeleton> finer = refine.refine(*current);
    refine.cleanUp();
    mapBoundaries(*current, *finer);
    ASSERT_EQ(brokenInvariants(*finer), "") << round;
    // The deputy belongs to the old sheriff, so it is released before that sheriff is replaced.
    // From here until it is set again below, current must not be used.
    deputy.reset();
    sheriff = std::move(finer);
    deputy = snapped(*sheriff, targets);
    // The second snap starts from the first one's deputy, which is released only when the
    // assignment replaces it, after the new deputy has been made.
    deputy = snapped(*deputy, targets);
    current = deputy.get();
  }
  EXPECT_GT(current->getHomogeneityIndex(), 0.95);
}

}  // namespace
}  // namespace zem
