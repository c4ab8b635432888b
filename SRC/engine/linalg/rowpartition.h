// The rows of one solve in blocks that stay with their threads.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>

#include "common/runtime/cancellation.h"
#include "common/runtime/parallel.h"
#include "common/values/doublevec.h"

namespace zem {

/// Where to cut items into blocks of about equal work, each of at least `grain` unless there is
/// less, and at most maxSumBlocks of them. `before[k]` is the work of the items before item k, so
/// it has an entry more than there are items. The cuts begin with 0 and end with the item count.
std::vector<std::size_t> balancedCuts(std::span<const std::size_t> before, std::size_t grain);

/// Rows in consecutive blocks. Each loop over them gives a thread the blocks that it had in the
/// loop before, so that the part of a vector that a thread wrote is still in its core's cache when
/// it reads it next, as it would be in the process of a distributed solver that owns those rows. A
/// thread that is busy elsewhere has its blocks taken by the others, which on a loaded machine is
/// faster than waiting for it. The blocks do not depend on the threads, so neither do the bits of
/// a sum.
///
/// The loops are on the terms of parallelRanges, and one runs at a time.
class RowPartition {
public:
  /// No rows.
  RowPartition() = default;
  /// `starts` begins with 0 and ends with the number of rows, and makes at most maxSumBlocks
  /// blocks, or this throws ErrProgrammingError.
  explicit RowPartition(std::vector<std::size_t> starts);

  std::size_t blocks() const { return starts_.size() - 1; }
  std::size_t rows() const { return starts_.back(); }
  std::size_t firstRow(std::size_t block) const { return starts_[block]; }

  /// Calls body(k) for each block.
  template <class Body>
  void forBlocks(const Body& body) const {
    if (loopConcurrency() == 1) {
      for (std::size_t k = 0; k < blocks(); ++k) body(k);
      return;
    }
    const NoCancellation noCancellation;
    using Range = tbb::blocked_range<std::size_t>;
    inLoopArena([&] {
      tbb::parallel_for(
          Range(0, blocks(), 1),
          [&](const Range& r) {
            const InLoopBody inside;
            for (std::size_t k = r.begin(); k < r.end(); ++k) body(k);
          },
          *affinity_);
    });
  }
  /// Calls body(i) for each row.
  template <class Body>
  void forRows(const Body& body) const {
    forBlocks([&](std::size_t k) {
      for (std::size_t i = starts_[k]; i < starts_[k + 1]; ++i) body(i);
    });
  }

  /// The sums of the components of terms(k), a std::array of `count`, over the blocks, each added
  /// in their order.
  template <std::size_t count, class Terms>
  std::array<double, count> sumsOfBlocks(const Terms& terms) const {
    std::array<std::array<double, count>, maxSumBlocks> sums;
    forBlocks([&](std::size_t k) { sums[k] = terms(k); });
    std::array<double, count> total{};
    for (std::size_t k = 0; k < blocks(); ++k) {
      for (std::size_t s = 0; s < count; ++s) total[s] += sums[k][s];
    }
    return total;
  }
  /// The sum of term(k) over the blocks, added in their order.
  template <class Term>
  double sumBlocks(const Term& term) const {
    return sumsOfBlocks<1>([&](std::size_t k) { return std::array{term(k)}; })[0];
  }
  /// The sums of the components of terms(i), a std::array of `count`, over the rows, each with the
  /// bits of sumRows. A term may also update row i of any vector, which saves a pass.
  template <std::size_t count, class Terms>
  std::array<double, count> sumsOfRows(const Terms& terms) const {
    return sumsOfBlocks<count>(
        [&](std::size_t k) { return laneSums<count>(starts_[k], starts_[k + 1], terms); });
  }
  /// The sum of term(i) over the rows. A term may also update row i of any vector, which saves a
  /// pass.
  template <class Term>
  double sumRows(const Term& term) const {
    return sumBlocks([&](std::size_t k) { return laneSum(starts_[k], starts_[k + 1], term); });
  }

  /// For vectors as long as there are rows.
  double dot(const DoubleVec& a, const DoubleVec& b) const {
    return sumRows([&](std::size_t i) { return a[i] * b[i]; });
  }
  double norm(const DoubleVec& v) const { return std::sqrt(dot(v, v)); }

private:
  /// Which thread did which blocks last; on the heap, since it cannot be moved.
  std::unique_ptr<tbb::affinity_partitioner> affinity_ =
      std::make_unique<tbb::affinity_partitioner>();
  std::vector<std::size_t> starts_{0};  ///< of each block, and then the end
};

}  // namespace zem
