/*
 * Builds small images from known bytes or random voxels, changes them, and compares the exact
 * bytes, sizes and messages that result. Several tests clone the image first, so that the clone is
 * either the untouched reference or the proof that a copy keeps its own pixels. Expected bytes are
 * written out or computed by formula, and count on fractions being rounded down.
 */
#include <functional>

#include "support/expecterror.h"
#include "testimages.h"

namespace zem {
namespace {

using Bytes = std::vector<unsigned char>;

TEST(Image, SizesAreDerivedAndSetTheSpacing) {
  const auto sized = [](const Coord3D& size) {
    return newImageFromData("image", size, {8, 4, 2}, Bytes(192));
  };
  EXPECT_EQ(sized({-1, -1, -1})->size(), Coord3D(8, 4, 2));
  // The one given side sets the spacing of the derived ones: 2 over 4 pixels is 0.5, so x is 8 *
  // 0.5 = 4 and z is 2 * 0.5 = 1.
  const auto image = sized({-1, 2, -1});
  EXPECT_EQ(image->size(), Coord3D(4, 2, 1));
  EXPECT_EQ(image->getVTKImageData()->GetSpacing()[2], 0.5);
  // At this spacing x = 4 is the far face and belongs to the last pixel, 7, not to 8; -0.1 goes
  // down to -1, not toward zero.
  EXPECT_EQ(image->pixelFromPoint({4, 0.6, -0.1}), ICoord3D(7, 1, -1));
  EXPECT_ERROR(sized({1, 1, -1}), ErrSetupError,
               "It is impossible to set just one image dimension automatically.");
  // 8 * 4 * 2 pixels of 3 bytes need 192, so one byte less is refused.
  EXPECT_THROW(newImageFromData("image", {1, 1, 1}, {8, 4, 2}, Bytes(191)), ErrUserError);
  EXPECT_THROW(newImageFromData("image", {1, 1, 1}, {8, 0, 2}, Bytes(192)), ErrUserError);
}

TEST(Image, ACloneHasItsSourcesSizeAsItStands) {
  // A size given later is kept as it is, even where a reading would have derived it.
  for (const Coord3D& size : {Coord3D(-1, -1, -1), Coord3D(-1, 4, 8), Coord3D(3, 5, 7)}) {
    const auto image = randomImage({2, 2, 2});
    image->setSize(size);
    const auto copy = image->clone("copy");
    EXPECT_EQ(copy->size(), size);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(copy->getVTKImageData()->GetSpacing()[i], size[i] / 2) << size << i;
    }
  }
}

TEST(Image, OperationsOnColors) {
  const Bytes before{10, 7, 200, 60, 7, 0, 20, 7, 255};
  // Results are held to 0..255: fade(0.2) takes 10 to 10 * 0.8 + 255 * 0.2 = 59, and fade(-1)
  // takes 200 to 400 - 255 = 145. Normalizing stretches each channel alone: red 10..60 becomes
  // 0..255, so 20 becomes 51, while the constant green stays 7. contrast(2) doubles the distance
  // from 35, so 60 becomes 85.
  const std::pair<std::function<void(ZEMImage3D&)>, Bytes> cases[] = {
      {[](auto& image) { image.gray(); }, {29, 29, 29, 22, 22, 22, 38, 38, 38}},
      {[](auto& image) { image.dim(0.5); }, {5, 3, 100, 30, 3, 0, 10, 3, 127}},
      {[](auto& image) { image.dim(2); }, {20, 14, 255, 120, 14, 0, 40, 14, 255}},
      {[](auto& image) { image.fade(0.2); }, {59, 56, 211, 99, 56, 51, 67, 56, 255}},
      {[](auto& image) { image.fade(-1); }, {0, 0, 145, 0, 0, 0, 0, 0, 255}},
      {[](auto& image) { image.negate(9); }, {245, 248, 55, 195, 248, 255, 235, 248, 0}},
      {[](auto& image) { image.normalize(); }, {0, 7, 200, 255, 7, 0, 51, 7, 255}},
      {[](auto& image) { image.contrast(0); }, Bytes(9, 35)},
      {[](auto& image) { image.contrast(2); }, {0, 0, 255, 85, 0, 0, 5, 0, 255}},
      {[](auto& image) { image.medianFilter(0); }, before},
      {[](auto& image) { image.medianFilter(1 << 30); }, {20, 7, 200, 20, 7, 200, 20, 7, 200}},
      {[](auto& image) { image.blur(3, 0); }, before},
  };
  for (const auto& [operation, after] : cases) {
    const auto image = rowImage(before), copy = image->clone("copy");
    const TimeStamp stamp = image->_getTimeStamp();
    operation(*image);
    EXPECT_EQ(bytesOf(*image), after);
    // The stamp must grow even where the bytes stay the same, as with blur(3, 0).
    EXPECT_GT(image->_getTimeStamp(), stamp);
    EXPECT_EQ(bytesOf(*copy), before);
  }

  // 127 / 255 is just below one half and 128 / 255 just above it.
  const auto halves = rowImage({127, 127, 127, 128, 128, 128});
  halves->threshold(0.5);
  EXPECT_EQ(bytesOf(*halves), Bytes({0, 0, 0, 255, 255, 255}));
}

TEST(Image, BlurSpreadsAPointAsAGaussian) {
  Bytes bytes(3 * 13);
  bytes[3 * 6] = 255;
  const auto image = rowImage(bytes);
  // With a deviation of 1 the centre becomes 255 / 2.507 = 101.7, stored as 101, and x = 3 becomes
  // 1.1, stored as 1.
  image->blur(1e12, 1);
  for (int x = 3; x <= 9; ++x) {
    const double gaussian = 255 * std::exp(-(x - 6) * (x - 6) / 2.0) / std::sqrt(2 * M_PI);
    EXPECT_EQ(image->pixel({x, 0, 0})[0], static_cast<int>(gaussian)) << x;
  }
}

TEST(Image, FlipsAndPermutations) {
  const auto old = randomImage({4, 3, 2}), image = old->clone("new");
  // The two flips along y cancel out, so only x and z are reversed; old voxel (0, 2, 1) ends at
  // (2, 0, 3).
  image->flip("xzyy");
  image->permuteAxes("yzx");
  ASSERT_EQ(image->sizeInPixels(), ICoord3D(3, 2, 4));
  EXPECT_EQ(image->size(), Coord3D(3, 2, 4));
  for (const ICoord3D v : old->voxels()) {
    EXPECT_EQ(image->pixel({v[1], 1 - v[2], 3 - v[0]}), old->pixel(v));
  }
}

TEST(Image, ABadArgumentChangesNothing) {
  const auto old = randomImage({4, 3, 2}), image = old->clone("new");
  // The valid x comes before the bad letter, so the final comparison would catch a flip applied
  // before the whole argument was checked.
  EXPECT_THROW(image->flip("xw"), ErrUserError);
  EXPECT_THROW(image->permuteAxes("xy"), ErrUserError);
  EXPECT_THROW(image->permuteAxes("xyy"), ErrUserError);
  EXPECT_THROW(image->blur(-1, 1), ErrUserError);
  EXPECT_THROW(image->medianFilter(-1), ErrUserError);
  EXPECT_THROW(image->dim(NAN), ErrUserError);
  EXPECT_TRUE(image->compare(*old, 0));
}

TEST(Image, ComparisonTellsTheFirstTenDifferences) {
  Bytes bytes(3 * 13);
  const auto black = rowImage(bytes);
  std::fill(bytes.begin() + 3, bytes.end(), 51);
  const auto grey = rowImage(bytes);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(black->compare(*grey, 0.2));
  EXPECT_FALSE(black->compare(*grey, 0.1));
  const std::string told = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::ranges::count(told, '\n'), 12);
  // Only the first pixel agrees, so the differences start at x = 1 and the tenth one told is x =
  // 10.
  EXPECT_NE(told.find("color mismatch: (10, 0, 0) CColor(0, 0, 0, 1) != CColor(0.2, 0.2, 0.2, 1)"),
            told.npos);
  EXPECT_TRUE(told.ends_with("ZEMImage3D::compare: 1 voxels agree, 12 voxels differ.\n"));
}

}  // namespace
}  // namespace zem
