/*
 * Checks each kind of orientation in two ways: its matrix against a product of elementary turns,
 * and its conversion to the seven kinds, itself included, by way of that matrix.
 * convertsToEveryKind does the second job for a grid of angles, for tilts close to gimbal lock and
 * for half turns, where angles or axes are not unique. Matrices are compared by distance, because
 * different angles can describe the same rotation. The last tests fix which of several equal forms
 * is chosen.
 */
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "common/runtime/printing.h"
#include "common/values/corientation.h"

namespace zem {
namespace {

using std::numbers::pi;

// The trace of d times its transpose is the sum of the squares of all nine differences, so this is
// the root of that sum, and one bad entry is enough to show.
double distance(const Matrix3& a, const Matrix3& b) {
  const Matrix3 d = a - b;
  return std::sqrt((d * d.transposed()).trace());
}

// Transposing turns the frame instead of the vectors, which is the same as turning by the opposite
// angle. The axis may have any length but zero, since it is divided by its norm.
Matrix3 frameTurn(double angle, const Coord3D& axis) {
  return rotateAboutAxis(angle, axis / norm(axis)).transposed();
}

/// Whether all seven conversions keep the matrix and give angles in their ranges.
testing::AssertionResult convertsToEveryKind(const COrientation& source, double tolerance = 1e-13) {
  const Matrix3 r = source.rotation();
  const COrientABG abg(r);
  const COrientBunge bunge(r);
  const COrientX x(r);
  const COrientXYZ xyz(r);
  const COrientQuaternion quaternion(r);
  const COrientAxis axis(r);
  const COrientRodrigues rodrigues(r);
  // The length that stands for infinity falls 1e-9 radians short of the half turn.
  const double rodriguesTolerance = tolerance + (quaternion.e0() == 0 ? 1.5e-9 : 0);

  // The tuples refer to the objects above instead of copying them into the base type, so
  // rotation() and the failure text come from each kind itself.
  const std::tuple<const COrientation&, double, bool> results[] = {
      {abg, tolerance, abg.alpha() >= 0},
      {bunge, tolerance, bunge.theta() >= 0},
      {x, tolerance, x.theta() >= 0},
      {xyz, tolerance, std::abs(xyz.theta()) <= pi / 2},
      {quaternion, tolerance, quaternion.e0() >= 0},
      {axis, tolerance, axis.angle() >= 0 && axis.angle() <= pi},
      {rodrigues, rodriguesTolerance, true}};
  for (const auto& [result, allowed, inRange] : results) {
    const double error = distance(result.rotation(), r);
    // Written as a negated <= so that an error of NaN fails too; error > allowed would let it
    // through.
    if (!(error <= allowed && inRange)) {
      return testing::AssertionFailure() << source << " became " << result << ", off by " << error;
    }
  }
  return testing::AssertionSuccess();
}

TEST(Orientation, MatricesAreProductsOfTurns) {
  const double a = 0.3, b = -1.1, c = 2.5;
  const Coord3D x(1, 0, 0), y(0, 1, 0), z(0, 0, 1), n = Coord3D(2, -3, 6) / 7;
  // The vector (2, -3, 6) has length 7, so n is a unit vector. The factor 5 here and in the scalar
  // part below makes a quaternion of length 5, which must be normalized on the way to the matrix.
  const Coord3D q = 5 * std::sin(c / 2) * n, r = std::tan(c / 2) * n;
  const auto expect = [](const COrientation& orientation, const Matrix3& matrix) {
    EXPECT_LT(distance(orientation.rotation(), matrix), 1e-14) << orientation;
  };
  expect(COrientABG(), Matrix3::identity());
  expect(COrientABG(a, b, c), frameTurn(c, z) * frameTurn(a, y) * frameTurn(b, z));
  expect(-COrientABG(a, b, c), COrientABG(a, b, c).rotation().inverse());
  // The rightmost turn acts first. These are the turns of COrientX below, reversed and with
  // opposite signs, so the same three angles give inverse matrices in the two kinds.
  expect(COrientBunge(a, b, c), frameTurn(-a, z) * frameTurn(-b, x) * frameTurn(-c, z));
  expect(COrientX(a, b, c), frameTurn(c, z) * frameTurn(b, x) * frameTurn(a, z));
  expect(COrientXYZ(a, b, c), frameTurn(c, z) * frameTurn(b, y) * frameTurn(a, x));
  expect(COrientQuaternion(5 * std::cos(c / 2), q[0], q[1], q[2]), frameTurn(c, n));
  expect(COrientQuaternion(0, 0, 0, 0), Matrix3::identity());
  expect(COrientAxis(c, 2, -3, 6), frameTurn(c, n));
  expect(COrientAxis(c, 0, 0, 0), frameTurn(c, z));
  expect(COrientRodrigues(r[0], r[1], r[2]), frameTurn(c, n));
}

TEST(Orientation, EveryKindConvertsToEveryOtherOverAGrid) {
  constexpr double step = pi / 12;  // meets gimbal lock and half turns
  for (int i = -12; i < 12; ++i) {
    for (int j = -12; j < 12; ++j) {
      for (int k = -12; k < 12; ++k) {
        const double a = i * step, b = j * step, c = k * step;
        const COrientABG abg(a, b, c);
        ASSERT_TRUE(convertsToEveryKind(abg));
        ASSERT_TRUE(convertsToEveryKind(COrientBunge(a, b, c)));
        ASSERT_TRUE(convertsToEveryKind(COrientX(a, b, c)));
        ASSERT_TRUE(convertsToEveryKind(COrientXYZ(a, b, c)));
        // Sources that were themselves converted carry rounding errors, which the next conversion
        // must tolerate.
        ASSERT_TRUE(convertsToEveryKind(abg.quaternion()));
        ASSERT_TRUE(convertsToEveryKind(abg.axis()));
        ASSERT_TRUE(convertsToEveryKind(COrientRodrigues(i / 4., j / 4., k / 4.)));
      }
    }
  }
}

TEST(Orientation, NearGimbalLockLosesAtMostHalfThePrecision) {
  for (int doublings = 0; doublings < 44; ++doublings) {  // tilts from 1e-17 to 1e-4
    // Beside pi a tilt under about 2e-16 is lost in rounding and repeats the exact lock, while
    // beside 0 even 1e-17 survives. The tolerance of 1e-7 is a few times the root of the double's
    // precision, 1.5e-8.
    const double tilt = std::ldexp(1e-17, doublings);
    for (double pole : {0.0, pi}) {
      EXPECT_TRUE(convertsToEveryKind(COrientABG(pole + tilt, 1, 2.5).quaternion(), 1e-7));
      EXPECT_TRUE(convertsToEveryKind(COrientXYZ(1, pole - pi / 2 + tilt, 2.5).quaternion(), 1e-7));
    }
  }
}

TEST(Orientation, AHalfTurnHasOneForm) {
  for (int code = 0; code < 125; ++code) {
    // The three base 5 digits of the code, less 2, run through all vectors with components from -2
    // to 2; code 62 has the digits 2, 2, 2 and is the origin, which has no direction.
    const ICoord3D n(code % 5 - 2, code / 5 % 5 - 2, code / 25 - 2);
    if (n == ICoord3D::origin) continue;
    const COrientAxis turn(pi, n[0], n[1], n[2]);
    EXPECT_TRUE(convertsToEveryKind(turn));

    // Turning by pi about n or -n is the same, so one sign must be chosen: the last nonzero
    // component is positive. Reversing the coordinates makes the comparison look at z first; (1,
    // -2, 0) becomes (-1, 2, 0).
    const bool positive = ICoord3D(n[2], n[1], n[0]) > ICoord3D::origin;
    const Coord3D axis = Coord3D(positive ? n : -n) / norm(Coord3D(n));
    for (const COrientQuaternion& q : {turn.quaternion(), turn.abg().quaternion()}) {
      EXPECT_EQ(q.e0(), 0) << turn;
      EXPECT_LT(norm(q.vectorPart() - axis), 1e-14) << turn;
    }
  }
}

TEST(Orientation, SpecialCasesAndTexts) {
  const Matrix3 halfTurn({1, 0, 0}, {0, -1, 0}, {0, 0, -1});
  EXPECT_EQ(to_string(COrientQuaternion(halfTurn)), "COrientQuaternion(e0=0, e1=1, e2=0, e3=0)");
  // An infinite tangent is replaced by 2e9. The half angle is then 5e-10 short, the angle 1e-9,
  // and the matrix is off by the root of 2 times that, about 1.42e-9, just under the 1.5e-9
  // allowed above.
  EXPECT_EQ(to_string(COrientRodrigues(halfTurn)), "COrientRodrigues(r1=2e+09, r2=0, r3=0)");
  EXPECT_EQ(to_string(COrientABG().axis()), "COrientAxis(angle=0, x=0, y=0, z=1)");
  // Without a tilt only the sum of the other two angles matters, so 1 + 0.5 goes into one of them
  // and the other is 0. The sign changes because the two kinds turn in opposite senses.
  EXPECT_EQ(to_string(COrientBunge(1, 0, 0.5).abg()), "COrientABG(alpha=0, beta=-1.5, gamma=0)");
  EXPECT_EQ(to_string(COrientABG(0, 1, 0.5).bunge()), "COrientBunge(phi1=-1.5, theta=0, phi2=0)");
  EXPECT_TRUE(std::isnan(COrientABG(NAN, 0, 0).quaternion().e0()));
}

TEST(Orientation, ConvertsToItsOwnKindUnchanged) {
  // These angles lie outside the ranges that a conversion by way of the matrix gives, so getting
  // them back shows that no such detour was made.
  EXPECT_EQ(to_string(COrientX(7, -8, 9).X()), "COrientX(phi=7, theta=-8, psi=9)");
  EXPECT_EQ(to_string(COrientXYZ(7, -8, 9).XYZ()), "COrientXYZ(phi=7, theta=-8, psi=9)");
  EXPECT_EQ(COrientABG(-0.5, 0.2, 0.1).abg(), COrientABG(-0.5, 0.2, 0.1));
  // Equality compares the angles, not the rotations: a full turn differs from none.
  EXPECT_NE(COrientABG(0, 2 * pi, 0), COrientABG());
}

}  // namespace
}  // namespace zem
