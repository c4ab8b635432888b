/*
 * Checks how an orientation map finds voxels, rejects bad sizes, is registered under names, takes
 * orientations from a reader and turns into an image. The maps are small and mostly set by hand,
 * so that each expected voxel or byte can be worked out. The registry is shared by the whole
 * process and holds pointers to maps it does not own, so a map's lifetime decides which names
 * remain.
 */
#include "orientationmap/orientmapdata.h"

#include <cmath>
#include <memory>

#include <gtest/gtest.h>

namespace zem {
namespace {

TEST(OrientMap, PointsFallInTheirVoxelsAndTheUpperFacesInTheLast) {
  const OrientMap map({10, 10, 10}, {1, 1, 1});
  struct Case {
    Coord3D point;
    ICoord3D voxel;
    bool inside;
  };
  // Voxels are 0.1 wide. The point 1 would fall in voxel 10 but belongs to voxel 9, while 1.15
  // stays outside in 11. The point -0.01 must round down to -1, since cutting it to 0 would put it
  // inside. 1e300 is capped because no int can hold its quotient.
  const Case cases[] = {
      {{1, 1, 1}, {9, 9, 9}, true},          {{0.05, 0.95, 0.5}, {0, 9, 5}, true},
      {{0.999, 0, 0}, {9, 0, 0}, true},      {{-0.01, 0.5, 0.5}, {-1, 5, 5}, false},
      {{0.5, 1.15, 0.5}, {5, 11, 5}, false}, {{0.5, 0.5, 1e300}, {5, 5, 1 << 30}, false},
  };
  for (const auto& [point, voxel, inside] : cases) {
    EXPECT_EQ(map.pixelFromPoint(point), voxel) << point;
    EXPECT_EQ(map.pixelInBounds(voxel), inside) << voxel;
  }
  EXPECT_FALSE(map.pixelInBounds({10, 0, 0}));
  EXPECT_EQ(map.angle({9, 9, 9}), COrientABG(0, 0, 0));
  EXPECT_THROW(map.angle({10, 0, 0}), ErrProgrammingError);
}

TEST(OrientMap, NeedsPositiveSizes) {
  // NAN has a case of its own because it compares false with everything, so a test for size <= 0
  // would let it through.
  const std::pair<ICoord3D, Coord3D> sizes[] = {{{0, 1, 1}, {1, 1, 1}},
                                                {{1, 1, -2}, {1, 1, 1}},
                                                {{1, 1, 1}, {1, 0, 1}},
                                                {{1, 1, 1}, {1, NAN, 1}},
                                                {{1, 1, 1}, {1, 1, INFINITY}}};
  for (const auto& [counts, size] : sizes) {
    EXPECT_THROW(OrientMap(counts, size), ErrUserError) << counts << size;
  }
}

TEST(OrientMap, FreeingAMapTakesOffOnlyTheNamesThatPointToIt) {
  auto a = std::make_unique<OrientMap>(ICoord3D(1, 1, 1), Coord3D(1, 1, 1));
  OrientMap b({1, 1, 1}, {1, 1, 1});
  registerOrientMap("first", *a);
  registerOrientMap("second", *a);
  EXPECT_EQ(a->name(), "second");
  registerOrientMap("second", b);
  EXPECT_EQ(getOrientMap("second"), &b);
  EXPECT_EQ(a->name(), "second");
  removeOrientMap("never registered");

  // The map's own name is still "second", which now belongs to b. Freeing it must therefore go by
  // the pointer and not by the name, and must also find the older "first".
  a.reset();
  EXPECT_EQ(getOrientMap("first"), nullptr);
  EXPECT_EQ(getOrientMap("second"), &b);
  removeOrientMap("second");
  EXPECT_EQ(getOrientMap("second"), nullptr);
  EXPECT_EQ(b.name(), "second");
}

TEST(OrientMapReader, StoresAnyOrientationAsEulerAngles) {
  OrientMap map({2, 3, 4}, {1, 1.5, 2});
  const COrientBunge bunge(0.3, 1.1, -0.4);
  OrientMapReader().set_angle(map, {1, 2, 3}, bunge);
  // The rotations are compared, not the angles, because the map stores another kind of Euler
  // angles than it was given.
  const Matrix3 difference = map.angle({1, 2, 3}).rotation() - bunge.rotation();
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) EXPECT_LT(std::abs(difference(i, j)), 1e-14);
  }
  EXPECT_EQ(map.angle({0, 2, 3}), COrientABG());
  EXPECT_THROW(OrientMapReader().set_angle(map, {2, 0, 0}, bunge), ErrProgrammingError);
}

/// Red, green and blue are alpha, beta and gamma, whatever they are.
struct Raw : Angle2ColorTemplate<Raw> {
  CColor operator()(const COrientation& orientation) const override {
    // Nothing is scaled or clamped here, so values out of range and NAN reach the image's own
    // conversion to bytes.
    const COrientABG angles = orientation.abg();
    return {angles.alpha(), angles.beta(), angles.gamma()};
  }
};

TEST(OrientMapImage, HoldsTruncatedAndClampedBytesSpacedByTheVoxelsSize) {
  OrientMap map({2, 3, 4}, {1, 3, 2});
  for (const ICoord3D& v : VoxelRange(map.sizeInPixels())) map.setAngle(v, {0.5, 0, 1});
  // Times 255 and truncated, 0.5 gives 127 and 0.999 gives 254; 0.0021 gives 0.54 and so 0, where
  // rounding would give 1. Negative values and NAN become 0, and those above 1 become 255.
  map.setAngle({1, 2, 3}, {-0.5, 2, NAN});
  map.setAngle({0, 1, 2}, {0.999, 1e300, 0.0021});

  const OrientMapImage image(map, Raw());
  vtkImageData& data = *image.getVTKImageData();
  const double* const spacing = data.GetSpacing();
  EXPECT_EQ(Coord3D(spacing[0], spacing[1], spacing[2]), Coord3D(0.5, 1, 0.5));
  EXPECT_EQ(image.size(), map.size());
  EXPECT_EQ(image.sizeInPixels(), map.sizeInPixels());
  const auto bytes = [&](int x, int y, int z) {
    const auto* byte = static_cast<const unsigned char*>(data.GetScalarPointer(x, y, z));
    return ICoord3D(byte[0], byte[1], byte[2]);
  };
  EXPECT_EQ(bytes(0, 0, 0), ICoord3D(127, 0, 255));
  EXPECT_EQ(bytes(1, 2, 3), ICoord3D(0, 255, 0));
  EXPECT_EQ(bytes(0, 1, 2), ICoord3D(254, 255, 0));
  EXPECT_EQ(bytes(1, 1, 2), ICoord3D(127, 0, 255));
}

}  // namespace
}  // namespace zem
