// Relaxation moves a deputy's nodes by the displacement of a mesh, and shrinks or undoes a step
// that makes an element illegal.
#include "engine/modifiers/relax.h"

#include <gtest/gtest.h>

#include "engine/mesh/femesh.h"
#include "support/expecterror.h"
#include "support/materialfixtures.h"

namespace zem {
namespace {

/// A grid of 2 x 2 x 2 cubes in a unit box, whose mesh displaces only the centre node.
class Relaxation : public testing::Test, public StandardQuantities {
protected:
  /// The deputy's mesh, with the displacement (dx, 0, 0) at the centre node.
  std::unique_ptr<FEMesh> meshWith(double dx) {
    auto mesh = makeMesh(*deputy, 1);
    const Coord3D at = centre.position();
    setField(*mesh, displacement,
             [&](const Coord3D& p, int c) { return c == 0 && p == at ? dx : 0.0; });
    return mesh;
  }
  SkeletonOwner<CDeputySkeleton> relaxed(Relax& relax) {
    return SkeletonOwner<CDeputySkeleton>(
        static_cast<CDeputySkeleton*>(relax.apply(skeleton.get())));
  }
  double x() const { return centre.position()[0]; }

  const std::unique_ptr<CMicrostructure> microstructure = makeMicrostructure({4, 4, 4}, {1, 1, 1});
  SkeletonOwner<CSkeleton> skeleton = makeGrid(*microstructure, {2, 2, 2});
  CSkeletonNode& centre = skeleton->getNode(gridNodeIndex({2, 2, 2}, {1, 1, 1}));
  SkeletonOwner<CDeputySkeleton> deputy;
};

TEST_F(Relaxation, ShrinksAnIllegalStepUntilItIsLegalAndThenUndoesAtOnce) {
  const YesRescale settings(0.5, 3);
  Relax relax(0.3, 0.7, 5, settings);
  EXPECT_TRUE(relax.getRescaleAllowed());
  EXPECT_EQ(relax.getMaxRescales(), 3);
  EXPECT_EQ(relax.getDisplacementScaleFactor(), 0.5);
  deputy = relaxed(relax);
  EXPECT_FALSE(deputy->activated());

  // Illegal at 3, 1.5 and 0.75 from the centre; legal at 0.375.
  EXPECT_FALSE(relax.updateNodePositionsC(*deputy, *meshWith(3)));
  EXPECT_TRUE(deputy->activated());
  EXPECT_DOUBLE_EQ(x(), 0.875);
  EXPECT_EQ(relax.getDisplacementMultiplier(), 0.125);
  EXPECT_EQ(relax.getRescaleCounter(), 3);
  EXPECT_FALSE(deputy->checkIllegality());
  EXPECT_EQ(skeleton->nodePositionForSkeleton(centre), Coord3D(0.5, 0.5, 0.5));

  // Out of rescales: 0.125 x 4 would leave the box.
  EXPECT_FALSE(relax.updateNodePositionsC(*deputy, *meshWith(4)));
  EXPECT_DOUBLE_EQ(x(), 0.875);
  EXPECT_EQ(relax.getRescaleCounter(), 4);

  // A legal step, scaled by the multiplier that stays.
  EXPECT_TRUE(relax.updateNodePositionsC(*deputy, *meshWith(-2)));
  EXPECT_DOUBLE_EQ(x(), 0.625);
  EXPECT_EQ(relax.getDisplacementMultiplier(), 0.125);
}

TEST_F(Relaxation, WithoutARatioUndoesEveryIllegalStep) {
  const NoRescale no;
  const RescaleSettings plain(7);
  for (const RescaleSettings* settings : {static_cast<const RescaleSettings*>(&no), &plain}) {
    Relax relax(0.5, 1, 4, *settings);
    EXPECT_FALSE(relax.getRescaleAllowed());
    EXPECT_EQ(relax.getDisplacementScaleFactor(), 0);
    deputy = relaxed(relax);
    EXPECT_FALSE(relax.updateNodePositionsC(*deputy, *meshWith(3)));
    EXPECT_EQ(x(), 0.5);
    EXPECT_EQ(relax.getRescaleCounter(), 1);
    EXPECT_EQ(relax.getDisplacementMultiplier(), 1);
    EXPECT_TRUE(relax.updateNodePositionsC(*deputy, *meshWith(0.25)));
    EXPECT_EQ(x(), 0.75);
  }
}

TEST_F(Relaxation, PassesOverANodeOfNoElementAndReadsNoOtherMesh) {
  const NoRescale no;
  Relax relax(0.5, 1, 4, no);
  deputy = relaxed(relax);
  const auto mesh = meshWith(0.1);
  CSkeletonNode& loose = skeleton->addNode({0.2, 0.2, 0.2});
  EXPECT_TRUE(relax.updateNodePositionsC(*deputy, *mesh));
  EXPECT_DOUBLE_EQ(x(), 0.6);
  EXPECT_EQ(loose.position(), Coord3D(0.2, 0.2, 0.2));

  const auto small = makeGrid(*microstructure, {1, 1, 1});
  const auto other = makeMesh(*small, 1);
  EXPECT_THROW(relax.updateNodePositionsC(*deputy, *other), ErrProgrammingError);
  EXPECT_DOUBLE_EQ(x(), 0.6);
}

}  // namespace
}  // namespace zem
