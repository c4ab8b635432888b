// Passes over long vectors, on all cores.
#pragma once

#include <cmath>
#include <cstddef>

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

}  // namespace zem
