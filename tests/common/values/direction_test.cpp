/*
 * Checks that each kind of direction gives a consistent vector, angles and text, and that clipping
 * planes built on directions compare, copy and sort predictably. Directions are cloned through
 * their base class before being examined, so the clone has to preserve the kind as well as the
 * values.
 */
#include <numbers>

#include "common/runtime/zemerror.h"
#include "common/values/clip.h"
#include "support/expecterror.h"

namespace zem {
namespace {

using std::numbers::pi;

TEST(Direction, EveryKindHasAVectorAnglesAndAText) {
  const auto expect = [](const CDirection& original, const Coord3D& v, double theta, double phi,
                         const char* text) {
    const auto direction = original.clone();
    EXPECT_LT(norm(direction->unitVector().coord() - v), 1e-15) << text;
    EXPECT_DOUBLE_EQ(direction->angles().theta(), theta) << text;
    EXPECT_DOUBLE_EQ(direction->angles().phi(), phi) << text;
    EXPECT_EQ(to_string(*direction), text);
  };
  expect(CDirectionX(), {1, 0, 0}, pi / 2, 0, "CDirectionX(X)");
  expect(CDirectionY(), {0, 1, 0}, pi / 2, pi / 2, "CDirectionY(Y)");
  expect(CDirectionZ(), {0, 0, 1}, 0, 0, "CDirectionZ(Z)");
  // The length 5 is divided out. The angle phi of a vector pointing to negative y is reported as
  // 1.5 pi, not -pi / 2.
  expect(CUnitVectorDirection(DoubleVec{0, -3, 4}), {0, -0.6, 0.8}, std::acos(0.8), 1.5 * pi,
         "CUnitVectorDirection(x=0 y=-0.6 z=0.8)");
  // Given angles are kept as they are, so phi stays at 450 degrees although the vector is that of
  // 90.
  expect(CAngleDirection(pi / 6, 2.5 * pi), {0, 0.5, std::sqrt(0.75)}, pi / 6, 2.5 * pi,
         "CAngleDirection(theta=30 phi=450)");
}

TEST(Direction, IsNormalisedUnlessMadeFromAPoint) {
  EXPECT_EQ(CUnitVectorDirection(0, 0, 2).z(), 1);
  // A point is taken as it stands, so its z stays 2 where the three numbers above were scaled to
  // length 1.
  EXPECT_EQ(CUnitVectorDirection(Coord3D(0, 0, 2)).z(), 2);
  EXPECT_EQ(outer({0, 5, 0}, {1, 0, 0}) * CDirectionX(), CDirectionY());
  EXPECT_ERROR(Matrix3() * CDirectionX(), ErrUserError, "Direction vector has zero magnitude!");
  EXPECT_THROW(CUnitVectorDirection(DoubleVec{1, 2}), ErrProgrammingError);
}

TEST(ClippingPlane, EqualPlanesHaveNormalsOfOneKind) {
  const ClippingPlane plane(CDirectionZ(), 2.5), other(CUnitVectorDirection(0, 0, 1), 2.5);
  EXPECT_EQ(plane.normal(), other.normal());
  // Planes also distinguish the kind of their normal, although the two normals compare equal.
  EXPECT_NE(plane, other);

  ClippingPlane copy;
  EXPECT_EQ(to_string(copy),
            "ClippingPlane(normal=CUnitVectorDirection(x=1 y=0 z=0), offset=0, enabled=0)");
  copy = plane;
  EXPECT_EQ(copy, plane);
  copy.flip();
  EXPECT_NE(copy, plane);
}

TEST(ClippingPlane, Order) {
  // Listed in ascending order once flipped and disabled below: enabled before disabled, then
  // flipped before unflipped, then by offset, and at the equal offset 2 the Y normal before X.
  std::vector<ClippingPlane> planes{{CDirectionX(), 9},
                                    {CDirectionX(), 1},
                                    {CDirectionY(), 2},
                                    {CDirectionX(), 2},
                                    {CDirectionX(), 0}};
  planes.front().flip();
  planes.back().flip();
  planes.back().disable();
  for (std::size_t i = 0; i < planes.size(); ++i) {
    for (std::size_t j = 0; j < planes.size(); ++j) EXPECT_EQ(planes[i] < planes[j], i < j);
  }
}

}  // namespace
}  // namespace zem
