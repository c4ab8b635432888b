// The one sequence of random numbers that all libraries draw from.
//
// It is the sequence of the C library's random(), on a state of our own, and starts as if seeded
// with 1. Any thread may draw, but only draws in a fixed order can be repeated.
#pragma once

#include <iterator>
#include <ranges>
#include <vector>

namespace zem {

/// After this, every result depends on the seed alone.
void rndmseed(int seed);

/// Uniform in [0, 2^31).
int irndm();
/// Uniform in [0, 1).
double rndm();
/// Normal, with mean 0 and variance 1.
double gasdev();

struct ZEMRandomNumberGenerator {
  /// A number in [0, n), for a positive n.
  int operator()(int n) const { return irndm() % n; }
};

/// Permutes the items, with one draw for each but the first. Unlike std::shuffle, it gives the same
/// order with every standard library.
template <std::ranges::random_access_range Range>
void shuffle(Range&& items) {
  const auto first = std::ranges::begin(items);
  const auto n = std::ranges::ssize(items);
  for (int k = 1; k < n; ++k) {
    std::ranges::iter_swap(first + k, first + ZEMRandomNumberGenerator()(k + 1));
  }
}

/// 0 to n - 1, shuffled.
std::vector<int> randomInts(int n);

}  // namespace zem
