/*
 * Checks how a four-index tensor turns and contracts. The first test compares a tensor without
 * crystal symmetry with sums written out index by index, and the second compares a cubic one with
 * values worked by hand.
 */
#include "engine/tensors/cijkl.h"

#include <numbers>

#include <gtest/gtest.h>

namespace zem {
namespace {

Cijkl triclinic() {
  Cijkl c;
  for (int a = 0; a < 6; ++a) {
    for (int b = 0; b <= a; ++b) c(a, b) = std::sin(7 * a + b + 1);
  }
  return c;
}

/// The sum of term(i, j) over all nine pairs.
double sumOverPairs(auto term) {
  double sum = 0;
  for (int n = 0; n < 9; ++n) sum += term(n / 3, n % 3);
  return sum;
}

TEST(Cijkl, TurnsAndContractsAsItsEightyOneEntriesDo) {
  const Cijkl c = triclinic();
  const Matrix3 r = rotateAboutAxis(0.8, Coord3D(2, -3, 6) / 7);
  const Cijkl turned = c.transform(r);
  const SymTensor strain(1, -2, 3, 0.4, 0.5, -0.6);
  // The base-3 digits of n are the four indices: n = 50 gives i, j, k, l = 1, 2, 1, 2.
  for (int n = 0; n < 81; ++n) {
    const int i = n / 27, j = n / 9 % 3, k = n / 3 % 3, l = n % 3;
    const double expected = sumOverPairs([&](int p, int q) {
      return sumOverPairs(
          [&](int s, int t) { return r(i, p) * r(j, q) * r(k, s) * r(l, t) * c(p, q, s, t); });
    });
    EXPECT_NEAR(turned(i, j, k, l), expected, 1e-14);
    EXPECT_NEAR((c * strain)(i, j),
                sumOverPairs([&](int p, int q) { return c(i, j, p, q) * strain(p, q); }), 1e-14);
  }
}

TEST(Cijkl, ACubicCrystalTurnedByAnEighth) {
  const Cijkl c = Cijkl::cubic(4, 2, 3).transform(rotateAboutAxis(std::numbers::pi / 4, {0, 0, 1}));
  // The mean (4 + 2) / 2 = 3 plus and minus the shear entry 3 gives 6 and 0; the new shear entry
  // is (4 - 2) / 2 = 1.
  EXPECT_NEAR(c(0, 0), 6, 1e-14);
  EXPECT_NEAR(c(0, 1), 0, 1e-14);
  EXPECT_NEAR(c(5, 5), 1, 1e-14);
}

}  // namespace
}  // namespace zem
