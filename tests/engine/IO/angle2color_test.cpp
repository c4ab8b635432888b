/*
 * Checks the maps from orientation to colour against hand-worked channels. Each orientation is
 * given in the angles that its map reads, so the expected colour follows from the constructor's
 * arguments. The last test covers an image that reads a microstructure it does not own.
 */
#include "engine/IO/angle2color.h"

#include <numbers>

#include <gtest/gtest.h>

#include "engine/IO/orientationimage.h"

namespace zem {
namespace {

constexpr double pi = std::numbers::pi;

TEST(Angle2Color, EachMapColoursByItsOwnAngles) {
  struct Case {
    const char* name;
    std::unique_ptr<Angle2Color> map;
    std::unique_ptr<COrientation> orientation;
    CColor color;
  };
  // For Bunge angles, red and blue are the angle over 2 pi plus 0.5 and green is the angle over
  // pi: pi / 2, pi / 4 and -pi / 2 give 0.75, 0.25 and 0.25. In the HSV cases the smallest channel
  // is value * (1 - saturation), as in 0.5 * 0.25 = 0.125.
  Case cases[] = {
      {"Bunge2RGB of no rotation",
       std::make_unique<Bunge2RGB>(),
       std::make_unique<COrientBunge>(0, 0, 0),
       {0.5, 0, 0.5}},
      {"Bunge2RGB",
       std::make_unique<Bunge2RGB>(),
       std::make_unique<COrientBunge>(pi / 2, pi / 4, -pi / 2),
       {0.75, 0.25, 0.25}},
      {"Euler2RGB",
       std::make_unique<Euler2RGB>(),
       std::make_unique<COrientABG>(pi, 0, 0),
       {1, 0.5, 0.5}},
      // hue 180, saturation 0.5, value 1
      {"Axis2HSV of no rotation",
       std::make_unique<Axis2HSV>(),
       std::make_unique<COrientAxis>(0, 0, 0, 1),
       {0.5, 1, 1}},
      // a turn about -x: hue 360, saturation 0.75, value 0.5
      {"Axis2HSV",
       std::make_unique<Axis2HSV>(),
       std::make_unique<COrientAxis>(pi / 2, -2, 0, 0),
       {0.5, 0.125, 0.125}},
      // hue 120, saturation 0.5, value 0.75
      {"Euler2HSV",
       std::make_unique<Euler2HSV>(),
       std::make_unique<COrientABG>(pi / 3, 0, pi / 2),
       {0.375, 0.75, 0.375}},
  };
  for (const Case& each : cases) {
    const CColor color = (*each.map)(*each.orientation);
    EXPECT_TRUE(color.compare(each.color, 1e-12)) << each.name << ": " << color;
    EXPECT_EQ(color.getAlpha(), 1) << each.name;
    // A clone must compute exactly the same colour, so no tolerance is given.
    EXPECT_EQ((*each.map->clone())(*each.orientation), color) << each.name;
  }
}

TEST(Angle2Color, AnglesBeyondTheirRangesGiveChannelsBeyondTheirs) {
  // Red is the first angle over pi, neither clamped nor wrapped.
  EXPECT_EQ(Euler2RGB()(COrientABG(2 * pi, 0, 0)).getRed(), 2);
}

TEST(OrientationImage, TellsItsMicrostructuresSizesAndWritesOneLineForEachAskingOfTheSize) {
  auto ms = std::make_unique<CMicrostructure>("sample", ICoord3D(2, 3, 4), Coord3D(1, 1.5, 2));
  const OrientationImage image(*ms, Bunge2RGB(), CColor(), CColor(1, 1, 1));
  EXPECT_EQ(image.sizeInPixels(), ICoord3D(2, 3, 4));
  testing::internal::CaptureStderr();
  EXPECT_EQ(image.size(), Coord3D(1, 1.5, 2));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            concat("OrientationImage::size: size=", Coord3D(1, 1.5, 2), "\n"));
  // The image outlives its microstructure and must then throw instead of reading freed memory.
  ms.reset();
  EXPECT_THROW(image.sizeInPixels(), ErrProgrammingError);
}

}  // namespace
}  // namespace zem
