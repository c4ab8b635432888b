/*
 * Checks that colors convert between RGB and HSV, keep given HSV components beside their channels,
 * and compare within tolerances. Most checks of the kept components use a gray built with hue 120:
 * its equal channels alone give hue 0, so reading 120 proves the components were kept and reading
 * 0 proves they were dropped. Many expected values are compared exactly.
 */
#include <functional>

#include <gtest/gtest.h>

#include "common/runtime/printing.h"
#include "common/values/colordifference.h"

namespace zem {
namespace {

TEST(Color, ConvertsBetweenRGBAndHSV) {
  const std::pair<ColorTriple, ColorTriple> cases[] = {
      {{0, 0, 0}, {0, 0, 0}},     {{.5, .5, .5}, {0, 0, .5}}, {{1, .25, 0}, {15, 1, 1}},
      {{.75, 1, 0}, {75, 1, 1}},  {{0, 1, .25}, {135, 1, 1}}, {{0, .75, 1}, {195, 1, 1}},
      {{.25, 0, 1}, {255, 1, 1}}, {{1, 0, .75}, {315, 1, 1}}, {{.5, .25, .5}, {300, .5, .5}}};
  for (const auto& [rgb, hsv] : cases) {
    EXPECT_EQ(rgb_to_hsv(rgb[0], rgb[1], rgb[2]), hsv);
    EXPECT_EQ(hsv_to_rgb(hsv[0], hsv[1], hsv[2]), rgb);
  }
  // Hue 390 wraps to 30, but the next line shows that -10, 420 and NaN all give the default triple
  // instead of wrapping.
  EXPECT_EQ(hsv_to_rgb(390, 1, 1), hsv_to_rgb(30, 1, 1));
  for (double hue : {-10.f, 420.f, NAN}) EXPECT_EQ(hsv_to_rgb(hue, 1, 1), ColorTriple());
}

TEST(Color, AnHSVColorKeepsItsComponentsUntilItsChannelsChange) {
  CHSVColor gray(120, 0, 0.5), orange(390, 1, 1);
  EXPECT_EQ(to_string(gray), "CHSVColor(120, 0, 0.5)");
  // The new color is rebuilt from hue 0, which the equal channels give, not from the kept 120.
  // That is why the result is red and not green.
  gray.setSaturation(1);
  EXPECT_EQ(gray, CColor(0.5, 0, 0));
  EXPECT_EQ(orange.getHue(), 390);
  // Hue 390 with full saturation and value has the channels (1, 0.5, 0). Without red only green is
  // left, so the hue becomes 120.
  orange.setRed(0);
  EXPECT_EQ(orange.getHue(), 120);
}

TEST(Color, EachKindAnswersForItselfThroughACColor) {
  const CHSVColor gray(120, 0, 0.5);
  const CColor& seen = gray;
  const CColor copy = gray;
  EXPECT_EQ(seen.getHue(), 120);
  EXPECT_EQ(copy.getHue(), 120) << "a copy keeps the cache";
  EXPECT_EQ(to_string(seen), "CHSVColor(120, 0, 0.5)");
  EXPECT_EQ(to_string(*seen.clone()), "CHSVColor(120, 0, 0.5)");
  EXPECT_TRUE(DeltaHSV(10, 0, 0).contains(seen, CHSVColor(125, 0, 0.5)));
  // Both grays have the same channels, so only the kept hues, 120 and 200, can put them more than
  // 10 apart.
  EXPECT_FALSE(DeltaHSV(10, 0, 0).contains(seen, CHSVColor(200, 0, 0.5)));

  CGrayColor dark(0.25);
  dark.setAlpha(0);
  const std::unique_ptr<CColor> darkCopy = static_cast<const CColor&>(dark).clone();
  // Cloning keeps the gray class but starts again at alpha 1, whereas the clone of a plain CColor
  // below keeps alpha 0.
  EXPECT_EQ(to_string(*darkCopy), "CGrayColor(0.25)");
  EXPECT_EQ(darkCopy->getAlpha(), 1);
  CColor clear(0.1, 0.2, 0.3);
  clear.setAlpha(0);
  EXPECT_EQ(*clear.clone(), clear);
}

TEST(Color, AChangeOfTheChannelsEmptiesTheCache) {
  const CHSVColor gray(120, 0, 0.5);
  // Every change leaves the channels at 0.5, so the hue must fall to 0. This holds even for
  // fade(0) and dim(1), which alter no value.
  const std::function<void(CColor&)> changes[] = {
      [](CColor& c) { c.setRed(0.5); },  [](CColor& c) { c.setGreen(0.5); },
      [](CColor& c) { c.setBlue(0.5); }, [](CColor& c) { c.fade(0); },
      [](CColor& c) { c.dim(1); },       [](CColor& c) { c = CColor(0.5, 0.5, 0.5); },
  };
  for (const auto& change : changes) {
    CColor color = gray;
    change(color);
    EXPECT_EQ(color.getHue(), 0);
  }
  CColor kept = gray;
  kept.setAlpha(0);
  EXPECT_EQ(kept.getHue(), 120);
}

TEST(Color, AlphaIsCopiedAndComparedButNotAssignedOrOrdered) {
  CColor clear(0.2, 0.3, 0.4);
  const CColor opaque = clear;
  clear.setAlpha(0);
  EXPECT_NE(CColor(clear), opaque);
  EXPECT_FALSE(clear < opaque || opaque < clear);
  // Red 0.2 is greater than 0.1, so the order cannot be decided by red first.
  EXPECT_LT(opaque, CColor(0.1, 0.9, 0.9));
  clear = CGrayColor(0.5);
  EXPECT_EQ(to_string(clear), "CColor(0.5, 0.5, 0.5, 0)");
}

TEST(Color, FadesDimsAndIsNamed) {
  CColor color(0.25, 0.5, 0.75);
  // The digits fit a scale of 256: 0.75 x 256 = 192, which is c0, while 255 would give 191.
  EXPECT_EQ(color.name(), "#4080c0");
  color.dim(2);
  EXPECT_EQ(color, CColor(0.5, 1, 1));
  color.fade(0.25);
  // Fading moves each channel that part of the way to 1: 0.5 + 0.25 x (1 - 0.5) = 0.625.
  EXPECT_EQ(color, CColor(0.625, 1, 1));
  EXPECT_EQ(CColor(1, 0.999, 0.004).name(), "#ffff01");
  EXPECT_EQ(CColor(1e300, -1, NAN).name(), "#ff0000");
}

TEST(Color, DistancesAndTolerances) {
  const CColor a(0, 0.5, 1), b(0.25, 1, 0.25), unknown(NAN, 0.5, 1);
  // The channels differ by 0.25, 0.5 and 0.75. This distance is their mean, the next is the sum of
  // their squares, and compare() goes by the largest.
  EXPECT_EQ(L1dist(a, b), 0.5);
  EXPECT_EQ(L2dist2(a, b), 0.875);
  EXPECT_TRUE(a.compare(b, 0.75));
  EXPECT_FALSE(a.compare(b, 0.74));
  EXPECT_TRUE(DeltaRGB(0.25, 0.5, 0.75).contains(a, b));
  EXPECT_FALSE(DeltaRGB(0.25, 0.49, 0.75).contains(a, b));
  EXPECT_TRUE(DeltaGray(0).contains(a, b));
  EXPECT_FALSE(DeltaGray(0.49).contains(a, CColor()));
  // A NaN difference passes compare() even at tolerance 0, but DeltaRGB refuses it even at
  // tolerance 1.
  EXPECT_TRUE(a.compare(unknown, 0));
  EXPECT_FALSE(DeltaRGB(1, 1, 1).contains(a, unknown));

  const auto hues = DeltaHSV(20, 0.1, 0.2).clone();
  EXPECT_EQ(to_string(*hues), "DeltaHSV(20, 0.1, 0.2)");
  // Hues are compared round the circle: 350 and 5 are 15 apart, within 20, while 340 and 5 are 25
  // apart.
  EXPECT_TRUE(hues->contains(CHSVColor(350, 1, 0.85), CHSVColor(5, 1, 1)));
  EXPECT_FALSE(hues->contains(CHSVColor(340, 1, 1), CHSVColor(5, 1, 1)));
  EXPECT_FALSE(hues->contains(CHSVColor(5, 0.85, 1), CHSVColor(5, 1, 1)));
}

}  // namespace
}  // namespace zem
