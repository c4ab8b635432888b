// One row of a sparse matrix, and the kernels that work on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <span>

namespace zem {

/// Packed to 12 bytes, because the time of a solve is the time to read the entries.
struct [[gnu::packed, gnu::aligned(4)]] SparseEntry {
  int column;
  double value;
};
static_assert(sizeof(SparseEntry) == 12);

/// Writes (column,value).
std::ostream& operator<<(std::ostream& os, const SparseEntry& entry);

using SparseRow = std::span<const SparseEntry>;

/// Sorts by column, sums repeats in their stored order, and returns the number of entries left.
std::size_t sortAndSum(std::span<SparseEntry> row);

/// A sweep over a large matrix goes faster if it asks for its entries this far ahead, a few rows,
/// than if it relies on the processor's own guess.
inline constexpr std::ptrdiff_t prefetchDistance = 340;

/// Asks for the memory of items[offset], which need not exist.
template <class Item>
void prefetch(const Item* items, std::ptrdiff_t offset) {
  const auto address = reinterpret_cast<std::uintptr_t>(items) + offset * sizeof(Item);
  // Through an integer, since a pointer past the end of the items would be undefined.
  __builtin_prefetch(reinterpret_cast<const void*>(address));  // NOLINT(performance-no-int-to-ptr)
}

/// The sum of value * x[column] over the entries, in their order.
inline double rowProduct(SparseRow row, const double* x) {
  double sum = 0;
  std::size_t k = 0;
  for (; k + 4 <= row.size(); k += 4) {  // most of a cache line
    prefetch(&row[k], prefetchDistance);
    for (const SparseEntry& entry : row.subspan(k).first<4>()) sum += entry.value * x[entry.column];
  }
  for (const SparseEntry& entry : row.subspan(k)) sum += entry.value * x[entry.column];
  return sum;
}

/// Adds factor * value to y[column] for each entry.
inline void addScaledRow(double factor, SparseRow row, double* y) {
  for (const SparseEntry& entry : row) y[entry.column] += factor * entry.value;
}

}  // namespace zem
