// The rows of a sparse matrix while it is being filled.
#pragma once

#include <cstddef>
#include <memory_resource>
#include <span>
#include <vector>

#include "common/runtime/hugepages.h"
#include "engine/linalg/sparserow.h"

namespace zem {

/// Rows that grow independently. Their memory comes from one arena, which is several times faster
/// than the heap and goes back to the system in one piece; a block that one row outgrows serves the
/// next. Row numbers are not checked.
class GrowingRows {
public:
  /// Adds empty rows.
  void resize(int count) { rows_.resize(count); }
  /// Valid until that row grows.
  SparseRow operator[](int i) const { return rows_[i].entries; }

  void append(int i, SparseRow entries);
  /// Sorts the row and sums its repeats, and returns how many entries fewer it has. Free if nothing
  /// was appended since the last time.
  std::size_t sort(int i);

private:
  struct Row {
    std::span<SparseEntry> entries;  ///< the front of a block of the arena
    int sizeClass = 0;               ///< of that block
    bool sorted = true;
  };

  /// The row with so many more entries, which are not set.
  std::span<SparseEntry> lengthen(int i, std::size_t more);
  SparseEntry* takeBlock(int sizeClass);

  std::pmr::monotonic_buffer_resource arena_{hugePages()};
  std::vector<std::vector<SparseEntry*>> spareBlocks_;  ///< by size class
  std::pmr::vector<Row> rows_{hugePages()};
};

}  // namespace zem
