/*
 * Puts a row's entries in strictly increasing column order in place, and prints single entries.
 */
#include "engine/linalg/sparserow.h"

#include <algorithm>
#include <functional>
#include <ostream>

namespace zem {
namespace {

struct EntrySort {
  bool operator()(const SparseEntry& a, const SparseEntry& b) const { return a.column < b.column; }
};

}  // namespace

std::ostream& operator<<(std::ostream& os, const SparseEntry& entry) {
  return os << '(' << entry.column << ',' << entry.value << ')';
}

std::size_t sortAndSum(std::span<SparseEntry> row) {
  // Finds neighbours that do not strictly increase. An empty row returns here, so subspan(1) below
  // is valid.
  if (std::ranges::adjacent_find(row, std::not_fn(EntrySort())) == row.end()) return row.size();

  // Mostly a sorted row has had something appended, often another sorted row.
  const auto appended = std::is_sorted_until(row.begin(), row.end(), EntrySort());
  if (!std::is_sorted(appended, row.end(), EntrySort())) {
    std::stable_sort(appended, row.end(), EntrySort());
  }
  // Stable like the sort, so repeats are summed in stored order. Columns 1 4 7 2 4 merge to 1 2 4
  // 4 7, and 4 entries remain.
  std::inplace_merge(row.begin(), appended, row.end(), EntrySort());

  std::size_t last = 0;
  for (const SparseEntry& entry : row.subspan(1)) {
    if (entry.column == row[last].column) {
      row[last].value += entry.value;
    } else {
      row[++last] = entry;
    }
  }
  return last + 1;
}

}  // namespace zem
