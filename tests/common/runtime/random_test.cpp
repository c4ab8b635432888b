/*
 * Pins the seeded generator to exact draws and checks gasdev by its moments and by the draws it
 * uses; each test reseeds first, since the generator's state is shared.
 */
#include "common/runtime/random.h"

#include <cmath>
#include <cstdlib>

#include <gtest/gtest.h>

namespace zem {
namespace {

TEST(Random, ASeedGivesItsSequenceWhateverElseDraws) {
  rndmseed(5);
  EXPECT_EQ(irndm(), 590011675);
  srandom(1);
  random();
  EXPECT_EQ(irndm(), 99788765);
  EXPECT_EQ(rndm(), 2131925610 / 2147483648.0);
}

TEST(Random, ShuffleSwapsEachItemWithAnEarlierOne) {
  rndmseed(5);  // The draws above, modulo 2, 3 and 4, are 1, 2 and 2.
  // From 0, 1, 2, 3, the draws 1 and 2 swap items 1 and 2 with themselves, and the last swaps item
  // 3 with item 2.
  EXPECT_EQ(randomInts(4), (std::vector{0, 1, 3, 2}));
  EXPECT_TRUE(randomInts(0).empty());
}

TEST(Random, DeviatesAreStandardNormal) {
  rndmseed(1);
  constexpr int n = 200'000;
  double sum = 0, squares = 0, withinOne = 0;
  for (int i = 0; i < n; ++i) {
    const double x = gasdev();
    sum += x;
    squares += x * x;
    withinOne += std::abs(x) < 1;
  }
  EXPECT_NEAR(sum / n, 0, 0.01);
  EXPECT_NEAR(squares / n, 1, 0.01);
  EXPECT_NEAR(withinOne / n, std::erf(std::sqrt(0.5)), 0.005);
}

TEST(Random, DeviatesComeInPairsTheSecondDrawFirst) {
  rndmseed(1);
  const double w1 = 2 * rndm() - 1, w2 = 2 * rndm() - 1;
  const int next = irndm();
  // Were the point outside the unit circle, gasdev would reject it and draw again, and the ratio
  // below would not hold.
  ASSERT_LT(std::hypot(w1, w2), 1);
  rndmseed(1);
  gasdev();
  rndmseed(1);  // drops the kept one
  const double first = gasdev(), second = gasdev();
  EXPECT_DOUBLE_EQ(first / second, w2 / w1);
  EXPECT_EQ(irndm(), next);
}

}  // namespace
}  // namespace zem
