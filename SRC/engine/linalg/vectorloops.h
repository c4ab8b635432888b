// Passes over long vectors, on all cores.
#pragma once

#include <atomic>
#include <cmath>
#include <cstddef>
#include <limits>

#include "common/runtime/parallel.h"
#include "common/values/doublevec.h"

namespace zem {

/// So many components are worth a thread's while.
inline constexpr std::size_t vectorGrain = 4096;

/// Calls body(i) for each index of v.
template <class Body>
void forComponents(const DoubleVec& v, const Body& body) {
  parallelFor(v.size(), vectorGrain, body);
}

/// The sum of term(i) over the indices of v, with the same bits on any number of threads. A term
/// may also update component i of any vector, which saves a pass.
template <class Term>
double sumComponents(const DoubleVec& v, const Term& term) {
  return parallelSum(v.size(), vectorGrain, term);
}

/// For vectors of equal length.
inline double parallelDot(const DoubleVec& a, const DoubleVec& b) {
  return sumComponents(a, [&](std::size_t i) { return a[i] * b[i]; });
}

inline double parallelNorm(const DoubleVec& v) { return std::sqrt(parallelDot(v, v)); }

/// The larger of `largest` and |value|, where infinity stands for a NaN as well.
inline double largerMagnitude(double largest, double value) {
  const double magnitude = std::abs(value);
  if (magnitude <= largest) return largest;
  return std::isnan(magnitude) ? std::numeric_limits<double>::infinity() : magnitude;
}

/// The largest of the magnitudes of term(i) over [0, count), on the terms of parallelRanges, or
/// infinity if any of them is not finite. It does not depend on the number of threads.
template <class Term>
double parallelLargest(std::size_t count, std::size_t grain, const Term& term) {
  std::atomic<double> largest = 0;
  parallelRanges(count, grain, [&](std::size_t begin, std::size_t end) {
    double local = 0;
    for (std::size_t i = begin; i < end; ++i) local = largerMagnitude(local, term(i));
    double seen = largest.load(std::memory_order_relaxed);
    while (seen < local && !largest.compare_exchange_weak(seen, local, std::memory_order_relaxed)) {
    }
  });
  return largest.load(std::memory_order_relaxed);
}

/// The largest |v[i]|, or infinity if a component is not finite.
inline double largestMagnitude(const DoubleVec& v) {
  return parallelLargest(v.size(), vectorGrain, [&](std::size_t i) { return v[i]; });
}

}  // namespace zem
