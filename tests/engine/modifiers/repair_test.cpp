// The repair of illegal elements by smoothing, on a deputy that leaves the skeleton as it was.
#include "engine/modifiers/repair.h"

#include <gtest/gtest.h>

#include "common/runtime/random.h"
#include "support/skeletonfixtures.h"

namespace zem {
namespace {

class Repair : public testing::Test {
protected:
  void SetUp() override {
    // The grid is built by the member initialisers, before SetUp runs, so this seed governs only
    // the random numbers drawn from here on.
    rndmseed(3);
    // Far past its neighbours, which turns several elements inside out.
    skeleton->moveNodeTo(inner, inner.position() + Coord3D(0.45, 0.1, 0));
    skeleton->incrementTimestamp();
    // Counted after the move, this is the number that the tests expect the repair to start from.
    illegal = skeleton->getIllegalCount();
    // A fatal failure here keeps the test body from running, since its expectations would mean
    // little without several illegal elements.
    ASSERT_GT(illegal, 1);
  }

  const std::unique_ptr<CMicrostructure> microstructure = makeMicrostructure({6, 6, 6}, {1, 1, 1});
  SkeletonOwner<CSkeleton> skeleton = makeJitteredGrid(*microstructure, {4, 4, 4});
  CSkeletonNode& inner = skeleton->getNode(gridNodeIndex({4, 4, 4}, {2, 2, 2}));
  int illegal = 0;
  FixIllegal repair;
};

TEST_F(Repair, SmoothsEveryIllegalElementOnAnActiveDeputy) {
  EXPECT_EQ(repair.getNGuilty(), 0);
  const Coord3D moved = inner.position();
  SkeletonOwner<CDeputySkeleton> deputy(
      static_cast<CDeputySkeleton*>(repair.apply(skeleton.get())));
  EXPECT_TRUE(deputy->activated());
  EXPECT_EQ(repair.getNGuilty(), illegal);
  EXPECT_EQ(repair.getNDone(), illegal);
  EXPECT_EQ(deputy->getIllegalCount(), 0);
  EXPECT_FALSE(deputy->checkIllegality());
  // The deputy is active, so the node itself holds the smoothed position, while the skeleton still
  // reports the one from before the repair.
  EXPECT_NE(inner.position(), moved);
  EXPECT_EQ(skeleton->nodePositionForSkeleton(inner), moved);
  EXPECT_EQ(brokenInvariants(*deputy), "");

  // Nothing left to do.
  SkeletonOwner<CDeputySkeleton> again(static_cast<CDeputySkeleton*>(repair.apply(deputy.get())));
  EXPECT_TRUE(again->activated());
  // The counters describe the latest run alone: they fall back to 0 instead of keeping the numbers
  // of the first repair.
  EXPECT_EQ(repair.getNGuilty(), 0);
  EXPECT_EQ(repair.getNDone(), 0);
}

TEST_F(Repair, LeavesIllegalTheElementsWhoseNodesArePinned) {
  // With every node pinned no move is possible, so the illegal elements are all counted as guilty
  // and none as done.
  for (CSkeletonNode* node : skeleton->nodes()) node->setPinned(true);
  SkeletonOwner<CDeputySkeleton> deputy(
      static_cast<CDeputySkeleton*>(repair.apply(skeleton.get())));
  EXPECT_EQ(repair.getNGuilty(), illegal);
  EXPECT_EQ(repair.getNDone(), 0);
  EXPECT_EQ(deputy->getIllegalCount(), illegal);
}

TEST_F(Repair, AMoveStandsOnlyIfItLeavesFewerOfTheNodesElementsIllegal) {
  SkeletonOwner<CDeputySkeleton> deputy = skeleton->deputyCopy();
  std::vector<CSkeletonElement*> list = deputy->getIllegalElements();
  // The guilty set starts with the elements of the list, and smoothTheNode takes both.
  FixIllegal::Guilty guilty(*deputy, list);
  // A node of legal elements only: its move would gain nothing.
  CSkeletonNode& corner = skeleton->getNode(gridNodeIndex({4, 4, 4}, {1, 1, 1}));
  const Coord3D before = corner.position();
  FixIllegal::smoothTheNode(*deputy, corner, guilty, list);
  EXPECT_EQ(corner.position(), before);
  EXPECT_EQ(guilty.size(), static_cast<std::size_t>(illegal));

  FixIllegal::smoothTheNode(*deputy, inner, guilty, list);
  EXPECT_LT(guilty.size(), static_cast<std::size_t>(illegal));
  // The set must be kept in step with the geometry: after the move it is as large as a fresh
  // search of the deputy.
  EXPECT_EQ(guilty.size(), deputy->getIllegalElements().size());
}

}  // namespace
}  // namespace zem
