// Loops over independent items, on all cores.
#pragma once

#include <cstddef>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>

#include "common/runtime/cancellation.h"

namespace zem {

/// Calls body(begin, end) for disjoint ranges that cover [0, count). A range of up to `grain` items
/// is not split further, so a short loop stays on the calling thread.
///
/// The ranges differ from run to run, so no result may depend on them. The body runs on threads
/// that have no thread state and must not call into Python. Its exception reaches the caller.
template <class Body>
void parallelRanges(std::size_t count, std::size_t grain, const Body& body) {
  if (count <= grain) return body(std::size_t{0}, count);
  const NoCancellation noCancellation;
  using Range = tbb::blocked_range<std::size_t>;
  tbb::parallel_for(Range(0, count, grain), [&](const Range& r) { body(r.begin(), r.end()); });
}

/// Calls body(i) for each i in [0, count), on the terms of parallelRanges.
template <class Body>
void parallelFor(std::size_t count, std::size_t grain, const Body& body) {
  parallelRanges(count, grain, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) body(i);
  });
}

}  // namespace zem
