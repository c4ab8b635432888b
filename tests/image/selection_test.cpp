/*
 * Checks voxel selection by colour on a random image laid over a microstructure with an inactive
 * wall. Burns are compared with a plain search written out in the test, and automatic groups with
 * selections made by colour. The fixture ties image, microstructure and active area together
 * before each test, and the last test then breaks that fit step by step to see each use refused.
 */
#include <set>

#include "common/progress/progress.h"
#include "common/voxels/activearea.h"
#include "common/voxels/pixelgroup.h"
#include "image/autogroup.h"
#include "image/imagecouriers.h"
#include "support/expecterror.h"
#include "testimages.h"

namespace zem {
namespace {

/// An image of 27 colours, over a microstructure whose layer x = 6 is not active.
class ByColor : public testing::Test {
protected:
  // The range's upper corner is exclusive, so the wall is the 7 * 6 = 42 voxels at x = 6.
  ByColor() {
    const VoxelRange wall({{6, 0, 0}, {7, 7, 6}});
    area.add_pixels({wall.begin(), wall.end()});
    ms.setCurrentActiveArea(&area);
    image->setMicrostructure(&ms);
    getProgress("AutoGroup", DEFINITE);
  }

  std::unique_ptr<ZEMImage3D> image = randomImage({9, 7, 6}, 3);
  // Member order matters: the microstructure takes its size from the image above it, and the
  // active area takes its own from the microstructure.
  CMicrostructure ms{"sample", image->sizeInPixels(), image->size()};
  ActiveArea area{ms.sizeInPixels(), ms.size(), ms};
};

TEST_F(ByColor, ABurnReachesWhatAPlainSearchDoes) {
  const ICoord3D start(4, 3, 3);
  // Bit 0 of the variant picks the colour distance and bit 1 the neighbours, so 0 to 3 cover all
  // four pairings.
  for (const int variant : {0, 1, 2, 3}) {
    const bool useL2 = variant & 1, edges = variant & 2;
    const double local = useL2 ? 0.8 : 0.4, global = useL2 ? 1.2 : 0.6;
    const auto distance = [&](const ICoord3D& a, const ICoord3D& b) {
      return useL2 ? std::sqrt(L2dist2((*image)[a], (*image)[b]))
                   : L1dist((*image)[a], (*image)[b]);
    };
    std::vector<ICoord3D> reached{start};
    // Goes by index because the list grows while it is walked; each voxel found is later searched
    // from in turn.
    for (std::size_t i = 0; i < reached.size(); ++i) {
      for (const ICoord3D w : ms.voxels()) {
        // A squared distance of 1 means a shared face, and 2 adds shared edges. The local limit
        // applies to the step just taken, the global one to the start.
        if (norm2(w - reached[i]) <= (edges ? 2 : 1) && w[0] != 6 &&
            distance(reached[i], w) < local && distance(start, w) < global &&
            std::ranges::count(reached, w) == 0) {
          reached.push_back(w);
        }
      }
    }
    ASSERT_GT(reached.size(), 10U);
    std::ranges::sort(reached);

    const BasicBurner burner(local, global, useL2, edges);
    BurnSelection courier(ms, burner, *image, start);
    CPixelSelection selection(ms.sizeInPixels(), ms.size(), ms);
    selection.selectWithoutCheck(courier);
    EXPECT_EQ(selection.members(), reached) << variant;
  }
  // No distance is below 0, so the burn keeps its start alone, even though that voxel lies in the
  // wall.
  EXPECT_EQ(BasicBurner(0, 0, false, true).burn(*image, {6, 0, 0}).nset(), 1);
}

TEST_F(ByColor, EachActiveVoxelJoinsTheGroupOfItsColor) {
  std::set<CColor> colors;
  for (const Pixel& pixel : image->pixels()) colors.insert(colorOf(pixel));
  ASSERT_EQ(colors.size(), 27U);
  EXPECT_EQ(autogroup(ms, *image, "%n%n%c"), "2626#000000");
  // A second run with the same names reports no group and leaves the count at 27.
  EXPECT_EQ(autogroup(ms, *image, "%n%n%c"), "");
  ASSERT_EQ(ms.nGroups(), 27);

  int n = 0;
  // The set's order must match the numbering of the groups, in which black comes last, as 26.
  for (const CColor& color : colors) {
    ColorSelection courier(ms, *image, color, DeltaRGB(0, 0, 0));
    CPixelSelection selection(ms.sizeInPixels(), ms.size(), ms);
    selection.select(courier);
    const PixelGroup* group = ms.findGroup(concat(n, n, color.name()));
    ASSERT_TRUE(group) << n;
    EXPECT_EQ(group->members(), selection.members());
    ++n;
  }

  EXPECT_EQ(autogroup(ms, *image, "all"), "all");
  // The 9 * 7 * 6 voxels without the wall's layer.
  EXPECT_EQ(ms.findGroup("all")->len(), 8 * 7 * 6);
}

TEST_F(ByColor, TheImageMustFitItsMicrostructure) {
  const BasicBurner burner(1, 1, false, false);
  EXPECT_THROW(burner.burn(*image, {9, 0, 0}), ErrUserError);
  // Turns 9 x 7 x 6 into 6 x 7 x 9: the voxel count still matches, so only a check of each side
  // can refuse it.
  image->permuteAxes("zyx");
  EXPECT_THROW(burner.burn(*image, {0, 0, 0}), ErrUserError);
  EXPECT_THROW(autogroup(ms, *image, "%n"), ErrUserError);
  EXPECT_THROW(ColorSelection(ms, *image, CColor(), DeltaGray(0)).start(), ErrUserError);
  // The image is still turned, so the message shows that the missing microstructure is what gets
  // reported, not the size.
  image->removeMicrostructure();
  EXPECT_ERROR(burner.burn(*image, {0, 0, 0}), ErrUserError,
               "The image random has no microstructure");
}

}  // namespace
}  // namespace zem
