/*
 * Checks the homogeneity of elements, the fraction of their volume in the dominant voxel category,
 * and the means and energies derived from it. One cube split down the middle gives values that can
 * be worked out by hand. Random voxels then test what has no closed form: volumes that add up,
 * results independent of the thread count, and cached values that equal fresh ones. The voxel set
 * boundaries behind the calculation are shared between skeletons, so several tests compare their
 * addresses.
 */
#include "engine/skeleton/homogeneity.h"

#include <filesystem>
#include <random>

#include <gtest/gtest.h>
#include <oneapi/tbb/global_control.h>

#include "common/progress/progress.h"
#include "engine/skeleton/vsbdiagnostics.h"
#include "engine/zemerror.h"
#include "support/skeletonfixtures.h"
#include "support/worker.h"

namespace zem {
namespace {

// The fixed seed gives the same three categories in the same places in each run.
std::unique_ptr<CMicrostructure> randomVoxels(const ICoord3D& counts) {
  std::mt19937 generator(3);
  return makeMicrostructure(counts, awkwardBox, [&](auto) { return generator() % 3; });
}

// One cube makes five elements: four at corners, with 1/6 of the volume each, and a middle one
// with 1/3. The interface halves the box at x = 0.05.
class SplitCube : public testing::Test {
protected:
  const std::unique_ptr<CMicrostructure> microstructure =
      makeMicrostructure({12, 14, 6}, awkwardBox, [](const ICoord3D& v) { return v[0] >= 6; });
  const SkeletonOwner<CSkeleton> skeleton = makeGrid(*microstructure, {1, 1, 1});
};

TEST_F(SplitCube, HasTheHomogeneitiesOfItsClosedForm) {
  for (int i = 0; i < 4; ++i) {
    const CSkeletonElement& corner = skeleton->getElement(i);
    // The plane cuts off a tip of half the element's size, and so 1/8 of its volume.
    EXPECT_NEAR(corner.homogeneity(*skeleton), 7. / 8, 1e-13);
    EXPECT_EQ(corner.dominantPixel(*skeleton), corner.center()[0] > 0.05);
  }
  const CSkeletonElement& middle = skeleton->getElement(4);
  EXPECT_NEAR(middle.homogeneity(*skeleton), 0.5, 1e-13);
  // The two halves tie, and the lower category wins.
  EXPECT_EQ(middle.dominantPixel(*skeleton), 0);
  // By volume, 4 * 1/6 * 7/8 + 1/3 * 1/2 = 0.75; unweighted, (4 * 7/8 + 1/2) / 5 = 0.8.
  EXPECT_NEAR(skeleton->getHomogeneityIndex(), 0.75, 1e-13);
  EXPECT_NEAR(skeleton->getUnweightedHomogeneity(), 0.8, 1e-13);

  const double corner = skeleton->getElement(0).energyShape(), centre = middle.energyShape();
  EXPECT_NEAR(skeleton->getUnweightedShapeEnergy(), (4 * corner + centre) / 5, 1e-13);
  EXPECT_NEAR(skeleton->getWeightedShapeEnergy(), (2 * corner + centre) / 3, 1e-13);
  // With a weight of 1 only homogeneity counts: the sum of 1 less the homogeneity is 4 * 1/8 + 1/2
  // = 1. The other weight mixes this with the sum of the shape energies.
  EXPECT_NEAR(skeleton->energyTotal(1), 1, 1e-13);
  EXPECT_NEAR(skeleton->energyTotal(0.25), 0.75 * (4 * corner + centre) + 0.25, 1e-13);

  const CSkeletonSegment* alongX =
      skeleton->findExistingSegment(skeleton->getNode(0), skeleton->getNode(2));
  EXPECT_NEAR(alongX->homogeneity(*skeleton), 0.5, 1e-13);
  EXPECT_EQ(skeleton->findExistingSegment(skeleton->getNode(2), skeleton->getNode(3))
                ->dominantPixel(*skeleton),
            1);
}

TEST_F(SplitCube, AnIllegalElementHasNoCategoryAndIsLeftOutOfTheIndex) {
  // Onto the face that its only element shares with the middle one, and a little beyond.
  skeleton->getNode(1).unconstrainedMoveTo(componentProduct(awkwardBox, Coord3D(0.4, 0.4, 0.6)));
  // The node was moved directly, so the skeleton has to be told that its cached totals are out of
  // date.
  skeleton->incrementTimestamp();
  const CSkeletonElement& inverted = skeleton->getElement(0);
  EXPECT_EQ(inverted.dominantPixel(*skeleton), -1);
  EXPECT_EQ(inverted.energyHomogeneity(*skeleton), 1);
  // The legal elements have 3/6 + 1/3 = 5/6 of the volume, and only they enter this mean. The
  // unweighted one below still divides by all five, with 0 for the inverted element.
  EXPECT_NEAR(skeleton->getHomogeneityIndex(), (3 * 7. / 8 + 1) / 5, 1e-13);
  EXPECT_NEAR(skeleton->getUnweightedHomogeneity(), (3 * 7. / 8 + 0.5) / 5, 1e-13);
  EXPECT_EQ(skeleton->getIllegalCount(), 1);
  EXPECT_FALSE(checkCategoryVolumes(*skeleton, 1e-9));
}

TEST_F(SplitCube, NothingToDivideByGivesZero) {
  const auto empty = newCSkeleton(*microstructure);
  for (const double mean : {empty->getHomogeneityIndex(), empty->getUnweightedHomogeneity(),
                            empty->getWeightedShapeEnergy(), empty->getUnweightedShapeEnergy()}) {
    EXPECT_EQ(mean, 0);
  }
  tet::Corners outside = skeleton->getElement(4).positions();
  // The box is only 0.1 long in x, so the element no longer overlaps any voxel.
  for (Coord3D& corner : outside) corner[0] += 1;
  const HomogeneityData data = c_homogeneity(skeleton->buildVSBs(), outside);
  EXPECT_EQ(data.homogeneity, 0);
  EXPECT_EQ(data.dominantCategory, 0);
}

TEST_F(SplitCube, AStoppedCalculationFailsAndLeavesNothingCached) {
  Worker([&] {
    // The stop is set in the worker's own thread before the calculation starts. Copying needs the
    // homogeneity index, so the copy fails and must not stay registered as a deputy.
    getProgress("Calculating homogeneity index", DEFINITE)->stop();
    EXPECT_THROW(skeleton->deputyCopy(), ErrHomogeneityNotCalculable);
  }).join();
  EXPECT_EQ(skeleton->nDeputies(), 0);
  EXPECT_NEAR(skeleton->getHomogeneityIndex(), 0.75, 1e-13);
}

TEST_F(SplitCube, DiagnosticsMeasureAndDumpOneCategory) {
  EXPECT_TRUE(checkVSB(*skeleton, 1));
  // Category 1 starts at voxel 6 and the plane cuts at 7.5, in units of voxels, which leaves a
  // slab 1.5 thick.
  EXPECT_NEAR(clipVSBVol(*skeleton, 1, {{1, 0, 0}, 7.5}), 1.5 * 14 * 6, 1e-10);
  EXPECT_THROW(checkVSB(*skeleton, 2), ErrBadIndex);

  // The process id keeps test runs at the same time from sharing a file.
  const std::string file = testing::TempDir() + concat("vsb", getpid());
  dumpVSB(*skeleton, 0, file);
  EXPECT_GT(std::filesystem::file_size(file), 0);
  // A plain file can't serve as a directory, so opening this path fails.
  EXPECT_THROW(dumpVSB(*skeleton, 0, file + "/below"), ErrUserError);
  std::filesystem::remove(file);
}

TEST_F(SplitCube, BoundariesAreSharedUntilTheVoxelsOrTheBinSizeChange) {
  EXPECT_EQ(getDefaultVSBbinSize(*skeleton), ICoord3D(12, 14, 6));
  // Half of the voxels along x and y, but 5 along z, where half would be 3.
  EXPECT_EQ(getDefaultVSBbinSize(*makeGrid(*microstructure, {2, 2, 2})), ICoord3D(6, 7, 5));
  const VoxelSetBoundaries* const built = &skeleton->buildVSBs();
  const auto deputy = skeleton->deputyCopy();
  const auto copy = skeleton->completeCopy();
  // A new timestamp alone doesn't replace the boundaries while voxels and bin size stay the same.
  deputy->incrementTimestamp();
  EXPECT_EQ(&deputy->buildVSBs(), built);
  EXPECT_EQ(&copy->buildVSBs(), built);
  // Cleared, they are found again where another skeleton of the same voxels and bins holds them.
  copy->clearVSBs();
  EXPECT_EQ(&copy->buildVSBs(), built);

  const auto finer = skeleton->nodeOnlyCopy();
  const int centre = finer->addNode(awkwardBox / 4).getIndex();
  // This small element calls for other bins, but the bin size is looked at again only after the
  // timestamp advances.
  finer->createElement({0, 2, 4, centre});
  EXPECT_EQ(&finer->buildVSBs(), built);
  finer->incrementTimestamp();
  EXPECT_NE(&finer->buildVSBs(), built);

  // Without its groups the microstructure has a single category, so both members must drop what
  // they had cached and come to 1.
  microstructure->removeGroup("0");
  microstructure->removeGroup("1");
  EXPECT_EQ(skeleton->getHomogeneityIndex(), 1);
  EXPECT_EQ(deputy->getHomogeneityIndex(), 1);
}

TEST(Homogeneity, IsExactlyOneOnEitherSideOfAnInterfaceThatElementsFollow) {
  // The interface cuts through bins, far from the origin, and the nodes lie in it up to rounding.
  const auto microstructure =
      makeMicrostructure({3000, 4, 4}, awkwardBox, [](const ICoord3D& v) { return v[0] >= 2997; });
  // The cubes are 3 voxels long, so the interface at voxel 2997 falls on the plane of nodes at 999
  // * 3, where x = 0.0999. Rounding there must not leave slivers of the other category in an
  // element.
  const auto skeleton = makeGrid(*microstructure, {1000, 3, 3});
  for (const CSkeletonElement* element : skeleton->elements()) {
    ASSERT_EQ(element->homogeneity(*skeleton), 1) << *element;
    ASSERT_EQ(element->dominantPixel(*skeleton), element->center()[0] > 0.0999);
  }
  const std::vector<CSkeletonNode*> nodes = skeleton->getInternalBoundaryNodes();
  // One plane of 4 x 4 nodes.
  EXPECT_EQ(nodes.size(), 16);
  for (const CSkeletonNode* node : nodes) EXPECT_NEAR(node->position()[0], 0.0999, 1e-15);
}

TEST(Homogeneity, VolumesAddUpToTheVoxelsAndAnyNumberOfThreadsGivesTheSameBits) {
  const auto microstructure = randomVoxels({13, 11, 17});
  const auto figures = [&](int threads) {
    // The limit lasts as long as this object. The skeleton is made inside the function, so its
    // figures are computed afresh under each limit, and they are compared without tolerance.
    const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    const auto skeleton = makeJitteredGrid(*microstructure, {7, 6, 9});
    EXPECT_TRUE(checkCategoryVolumes(*skeleton, 1e-9));
    return std::pair(skeleton->getHomogeneityIndex(), skeleton->energyTotal(0.3));
  };
  EXPECT_EQ(figures(1), figures(8));
}

TEST(Homogeneity, TheCacheFollowsMovesUndosAndActivations) {
  const auto microstructure = randomVoxels({3, 3, 5});
  const auto sheriff = makeJitteredGrid(*microstructure, {2, 2, 2});
  const std::array deputies{sheriff->deputyCopy(), sheriff->deputyCopy()};
  std::mt19937 generator(5);
  std::uniform_real_distribution<double> step(-0.03, 0.03);
  for (int round = 0; round < 2000; ++round) {
    // The index is 1 in about a tenth of the rounds, so most moves go to one deputy and the other
    // takes over now and then.
    CDeputySkeleton& deputy = *deputies[generator() % 10 == 0];
    // Nodes 12 to 14 form the line along z through the centre; the outer two lie on the surface.
    CSkeletonNode& node = sheriff->getNode(generator() % 3 + 12);
    switch (generator() % 5) {
      case 0: sheriff->activate(); break;
      case 1: deputy.moveNodeBack(node); break;
      case 2: node.moveBackScaled(0.5); break;
      default:
        deputy.moveNodeBy(
            node, Coord3D::generate([&](int i) { return step(generator) * awkwardBox[i]; }));
    }
    // Only some are asked, so that others are first computed in the middle of a trial.
    for (const CSkeletonElement* element : sheriff->elements()) {
      if (generator() % 3 != 0) continue;
      // The left side may come from the cache, while the right side is computed anew. They must
      // agree to the last bit.
      ASSERT_EQ(element->homogeneity(deputy), element->c_homogeneity(deputy).homogeneity) << round;
    }
  }
}

}  // namespace
}  // namespace zem
