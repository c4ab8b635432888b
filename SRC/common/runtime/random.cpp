/*
 * Draws uniform integers, uniform fractions and normal deviates from one generator, whose state
 * and kept deviate share one lock. The lock is held for a single draw or deviate, so while
 * randomInts shuffles, draws of other threads can fall between its swaps and change the order it
 * gives.
 */
#include "common/runtime/random.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <optional>
#include <utility>

#include "common/runtime/lock.h"

namespace zem {
namespace {

// The largest draw, 2^31 - 1, becomes 1 - 2^-31, which a double holds exactly, so rndm never
// returns 1.
constexpr double toUnitInterval = 0x1p-31;

class Generator {
public:
  Generator() { seed(1); }

  void seed(int seed) {
    initstate_r(static_cast<unsigned>(seed), state_, sizeof state_, &data_);
    // Otherwise the first deviate after seeding could still stem from the old seed.
    keptDeviate_.reset();
  }

  int draw() {
    std::int32_t value;
    random_r(&data_, &value);
    return value;
  }

  /// The polar form of the Box-Muller method, which yields two deviates at a time.
  double normalDeviate() {
    if (keptDeviate_) {
      const double kept = *keptDeviate_;
      keptDeviate_.reset();
      return kept;
    }
    double w1, w2, r;
    do {
      w1 = 2 * (draw() * toUnitInterval) - 1;
      w2 = 2 * (draw() * toUnitInterval) - 1;
      // Beyond the unit circle log(r) is positive and the root fails; at r = 0 the logarithm is
      // infinite.
      r = w2 * w2 + w1 * w1;
    } while (r >= 1 || r == 0);
    const double factor = std::sqrt(std::log(r) * -2.0 / r);
    keptDeviate_ = w1 * factor;
    return w2 * factor;
  }

private:
  alignas(std::int32_t) char state_[128];  // the size chooses the generator of degree 31
  random_data data_{};
  std::optional<double> keptDeviate_;
};

RecordLock rndmlock;
Generator generator;

}  // namespace

void rndmseed(int seed) {
  const KeyHolder key(rndmlock);
  generator.seed(seed);
}

int irndm() {
  const KeyHolder key(rndmlock);
  return generator.draw();
}

double rndm() { return irndm() * toUnitInterval; }

double gasdev() {
  const KeyHolder key(rndmlock);
  return generator.normalDeviate();
}

std::vector<int> randomInts(int n) {
  std::vector<int> numbers(n);
  std::iota(numbers.begin(), numbers.end(), 0);
  shuffle(numbers);
  return numbers;
}

}  // namespace zem
