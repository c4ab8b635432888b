/*
 * Checks the voxel containers from the plain array up to the image: memory order, growth of the
 * number width, shared views, masks with an origin, overlays and spacing. Throughout, x runs
 * fastest, then y, then z, and the expected lists rely on that order. Many cases sit just outside
 * the grid or have no voxels at all, since a flat index computed from such coordinates could land
 * on a wrong but existing voxel.
 */
#include "common/voxels/bitoverlay.h"
#include "common/voxels/boolarray.h"
#include "common/voxels/idarray.h"
#include "common/voxels/imagebase.h"
#include "support/expecterror.h"

namespace zem {
namespace {

using Voxels = std::vector<ICoord3D>;

TEST(Array, RunsXFastestInMemoryAndInWalks) {
  Array<int> array({4, 3, 2});
  int next = 0;
  for (const ICoord3D v : array.voxels()) array[v] = next++;
  EXPECT_TRUE(std::ranges::equal(array.values(), std::views::iota(0, 24)));
  EXPECT_EQ(array.at({1, 2, 1}), 1 + 2 * 4 + 1 * 12);
  EXPECT_ERROR(array.at({4, 0, 0}), ErrProgrammingError, "Voxel (4, 0, 0) is outside the grid");

  // Resizing to the same counts keeps the values, so the last is still 23.
  array.resize({4, 3, 2});
  EXPECT_EQ(array.values().back(), 23);
  array.free();
  EXPECT_TRUE(array.values().empty());
}

TEST(Array, RefusesImpossibleCountsButNotEmptyOnes) {
  // Two negative counts multiply to a harmless 1, and 65536 squared is 2^32, too large for an int.
  // The last triple has the product 0 and is refused all the same, so the check cannot rest on the
  // final product.
  for (const ICoord3D counts : Voxels{{-1, -1, 1}, {65536, 65536, 1}, {65536, 65536, 0}}) {
    EXPECT_THROW(BoolArray{counts}, ErrUserError) << counts;
  }
  for (const ICoord3D counts : Voxels{{0, 2, 2}, {2, 0, 2}, {2, 2, 0}}) {
    EXPECT_TRUE(BoolArray(counts, true).pixels(true).empty()) << counts;
  }
}

TEST(IdArray, WidensOnlyForANumberThatDoesNotFitAndKeepsTheOthers) {
  // Starts at one byte a voxel. 256 needs two and 65536 four, and the later 3 shows that a smaller
  // number does not narrow the storage again.
  IdArray ids({3, 1, 1}, 7);
  // Each step sets one voxel, and gives the bytes a voxel and all the numbers after it.
  const struct {
    int x, id;
    std::size_t width;
    std::vector<int> all;
  } steps[] = {{0, 255, 1, {255, 7, 7}},         {1, 256, 2, {255, 256, 7}},
               {2, 65535, 2, {255, 256, 65535}}, {0, 3, 2, {3, 256, 65535}},
               {1, 65536, 4, {3, 65536, 65535}}, {2, 2147483647, 4, {3, 65536, 2147483647}}};
  for (const auto& step : steps) {
    ids.set({step.x, 0, 0}, step.id);
    EXPECT_EQ(ids.width(), step.width) << step.id;
    // The element type depends on the current width, so the visitor is generic and copies into
    // ints. Comparing all the numbers shows that widening carried the others over.
    EXPECT_EQ(
        ids.visitValues([](auto values) { return std::vector<int>(values.begin(), values.end()); }),
        step.all)
        << step.id;
  }
  EXPECT_EQ(ids.at({2, 0, 0}), 2147483647);
  EXPECT_THROW(ids.at({3, 0, 0}), ErrProgrammingError);
  // Made from its numbers, it is as narrow as their largest lets it be.
  EXPECT_EQ(IdArray({2, 1, 1}, std::vector{0, 256}).width(), 2);
  EXPECT_THROW(IdArray({2, 1, 1}, std::vector{0}), ErrProgrammingError);
}

TEST(BoolArray, SubarraysAreClippedViewsThatOutliveTheirParent) {
  BoolArray whole({3, 3, 3});
  const BoolArray copy = whole.clone();
  // Both boxes miss the grid, one above and one below it, so clipping leaves no voxels and neither
  // call may change a bit.
  whole.subarray({5, 5, 5}, {9, 9, 9}).invert();
  whole.subarray({-9, 0, 0}, {-5, 3, 3}).clear(true);
  EXPECT_TRUE(whole.empty());

  // The corners come in any order: sorted and clipped they span (1, 0, 2) to (3, 2, 3), the end
  // excluded, which is four voxels. The view keeps its parent's coordinates, so toggling (1, 1, 2)
  // clears one of the four and leaves three.
  BoolArray corner = whole.subarray({9, 2, 3}, {1, -4, 2});
  corner.invert();
  corner.toggle({1, 1, 2});
  EXPECT_EQ(whole.pixels(true), (Voxels{{1, 0, 2}, {2, 0, 2}, {2, 1, 2}}));
  EXPECT_TRUE(copy.empty());
  // The view must keep the shared bits alive once its parent lets go of them.
  whole.free();
  EXPECT_EQ(corner.nset(), 3);
  EXPECT_EQ(corner.clone().pixels(false), (Voxels{{1, 1, 2}}));
}

TEST(BitMask, IsIndexedFromItsOriginAndIteratesOverItsSetBits) {
  BitMask mask({3, 3, 3}, {1, 1, 1}, false);
  EXPECT_EQ(mask.begin(), mask.end());
  int positions = 0;
  // The raw walk stops at all 27 positions, set or not, so bits can be written on the way; begin()
  // and ++ stop only at set ones. An iterator yields positions from 0 to 2, and subtracting the
  // offset gives the -1 to 1 that the index operator takes.
  for (BitMaskIterator i = mask.raw_begin(); i != mask.end(); i.raw_incr(), ++positions) {
    mask[i] = norm2(*i - mask.offset()) == 1;
  }
  EXPECT_EQ(positions, 27);
  EXPECT_TRUE(mask[ICoord3D(0, 0, -1)]);
  EXPECT_FALSE(mask[ICoord3D(0, 0, 0)]);

  Voxels steps;
  const BitMask& constant = mask;
  for (ConstBitMaskIterator i = constant.begin(); i != constant.end(); ++i) {
    EXPECT_TRUE(constant[i]);
    steps.push_back(*i - mask.offset());
  }
  EXPECT_EQ(steps, (Voxels{{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}));
  EXPECT_EQ(*mask.end(), ICoord3D(0, 0, 3));
  const BitMask flat({0, 2, 2}, {0, 0, 0}, true);
  EXPECT_EQ(flat.begin(), flat.end());
}

TEST(BitmapOverlay, IgnoresVoxelsOutsideAndCopiesMarksAndColour) {
  BitmapOverlay overlay({1, 1, 1}, {2, 2, 2}), copy({5, 5, 5}, {1, 1, 1});
  // (0, 0, 0) is toggled twice and cancels out. Without a bounds check (-1, 1, 0) would have the
  // flat index 1 and (2, 0, 0) the index 2, both inside the grid.
  overlay.toggle(Voxels{{0, 0, 0}, {1, 1, 1}, {0, 0, 0}, {-1, 1, 0}, {2, 0, 0}});
  EXPECT_EQ(overlay.contrastColor(), CColor(0, 0, 0));
  overlay.setColor({0, 1, 0});
  copy.copy(overlay);
  overlay.resize({3, 3, 3}, {2, 2, 2});

  EXPECT_TRUE(overlay.empty());
  EXPECT_EQ(copy.marked(), (Voxels{{1, 1, 1}}));
  // Unchecked, this would be index -1 + 2 * 2 + 1 * 4 = 7, the marked voxel (1, 1, 1).
  EXPECT_FALSE(copy.get({-1, 2, 1}));
  EXPECT_EQ(copy.contrastColor(), CColor(1, 1, 1));
}

TEST(BitmapOverlay, InvertsJustTheGridAndListsItsMarksXFastest) {
  BitmapOverlay overlay({1, 1, 1}, {5, 3, 7});  // 105 voxels: the last word is partly used
  const Voxels some{{4, 2, 6}, {0, 0, 0}, {3, 1, 4}, {4, 2, 3}};
  overlay.set(some);
  // The unused bits of the last word must not come to count as marks, or marked() would list
  // voxels beyond the grid and the last empty() would fail.
  overlay.invert();
  Voxels expected;
  for (const ICoord3D v : VoxelRange({5, 3, 7})) {
    if (std::ranges::find(some, v) == some.end()) expected.push_back(v);
  }
  EXPECT_EQ(overlay.marked(), expected);
  overlay.invert();
  overlay.toggle(some);
  EXPECT_TRUE(overlay.empty());
}

TEST(ImageBase, SpacingFollowsTheSizeAndTheVoxelsStay) {
  struct Image : ImageBase {
    explicit Image(vtkImageData* data) : ImageBase(data, {8, 3, 1}) {}
  };
  const auto data = vtkSmartPointer<vtkImageData>::New();
  data->SetDimensions(4, 3, 2);
  data->AllocateScalars(VTK_UNSIGNED_CHAR, 3);
  Image image(data);
  const auto spacing = [&] {
    return Coord3D::generate([&](int i) { return image.getVTKImageData()->GetSpacing()[i]; });
  };

  // A refused size must leave both size and spacing as they were, which the next two lines check.
  EXPECT_ERROR(image.setSize({2, 0, 1}), ErrProgrammingError, "Zero image spacing not allowed");
  EXPECT_EQ(image.size(), Coord3D(8, 3, 1));
  // The spacing is the size over the number of points along each axis: 8/4, 3/3 and 1/2. Voxels
  // are the image's points, not the cells between them.
  EXPECT_EQ(spacing(), Coord3D(2, 1, 0.5));
  image.setSize({4, 3, 2});
  EXPECT_EQ(spacing(), Coord3D(1, 1, 1));
  EXPECT_EQ(image.sizeInPixels(), ICoord3D(4, 3, 2));
  EXPECT_EQ(image.getVTKImageData()->GetNumberOfPoints(), 24);
}

}  // namespace
}  // namespace zem
