/*
 * Keeps rows in arena blocks whose capacities follow a series of size classes. append() lengthens
 * a row, moving it to a larger block if need be, and marks it unsorted; sort() shortens it within
 * its block. Outgrown blocks wait in a list for their class, where takeBlock() looks before it
 * turns to the arena.
 */
#include "engine/linalg/growingrows.h"

#include <algorithm>

namespace zem {
namespace {

/// 0, 1, 2, 3, 4, 6, 8, 12, 16, 24, ...: fine enough to waste only a fifth on average.
std::size_t capacityOf(int sizeClass) {
  // Even classes from 2 on are 2 times a power of two, odd ones 3 times: class 5 holds 3 << 1 = 6,
  // class 6 holds 2 << 2 = 8.
  return sizeClass < 2 ? sizeClass : std::size_t(2 + sizeClass % 2) << (sizeClass / 2 - 1);
}

}  // namespace

void GrowingRows::append(int i, SparseRow entries) {
  std::ranges::copy(entries, lengthen(i, entries.size()).last(entries.size()).begin());
  rows_[i].sorted = false;
}

std::size_t GrowingRows::sort(int i) {
  Row& row = rows_[i];
  if (row.sorted) return 0;
  const std::size_t removed = row.entries.size() - sortAndSum(row.entries);
  row.entries = row.entries.first(row.entries.size() - removed);
  row.sorted = true;
  return removed;
}

std::span<SparseEntry> GrowingRows::lengthen(int i, std::size_t more) {
  Row& row = rows_[i];
  const std::size_t length = row.entries.size() + more;
  SparseEntry* block = row.entries.data();
  if (length > capacityOf(row.sizeClass)) {
    int sizeClass = row.sizeClass;
    while (capacityOf(sizeClass) < length) ++sizeClass;
    block = takeBlock(sizeClass);
    std::ranges::copy(row.entries, block);
    // Class 0 has no room and so no block to pass on.
    if (row.sizeClass > 0) spareBlocks_[row.sizeClass].push_back(row.entries.data());
    row.sizeClass = sizeClass;
  }
  return row.entries = {block, length};
}

SparseEntry* GrowingRows::takeBlock(int sizeClass) {
  if (sizeClass >= std::ssize(spareBlocks_)) spareBlocks_.resize(sizeClass + 1);
  auto& spares = spareBlocks_[sizeClass];
  if (spares.empty()) {
    return std::pmr::polymorphic_allocator<SparseEntry>(&arena_).allocate(capacityOf(sizeClass));
  }
  SparseEntry* const block = spares.back();
  spares.pop_back();
  return block;
}

}  // namespace zem
