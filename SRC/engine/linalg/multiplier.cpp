/*
 * Multiplies a sparse matrix by vectors, reading three rows at once where they share their
 * columns. The constructor sorts the rows into groups with findGroups(), cuts the groups into
 * blocks of balanced work, and then has copyGroups() fill the arrays that the groups hold offsets
 * into; the copy runs by those blocks, so it must come last. Triples get compact columns and
 * values, or use values already in the viewed storage, and other rows are read entry by entry.
 * multiplyAndDot() goes through the same groups and blocks, whereas residual() reads the matrix
 * itself and spends extra arithmetic on accuracy.
 */
#include "engine/linalg/multiplier.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numeric>

#include <boost/container/small_vector.hpp>

#include "common/runtime/hugepages.h"
#include "common/runtime/parallel.h"
#include "engine/linalg/triples.h"
#include "engine/linalg/vectorloops.h"

namespace zem {
namespace {

// A triple is so many rows with the same columns, a node so many consecutive columns; where they
// cross lies a block of nine values.
constexpr int triple = 3, node = 3;

/// Holds the rows of all usual matrices without the heap.
using RowBuffer = boost::container::small_vector<SparseEntry, 128>;

/// Row i of A: where it is stored, or for a view a copy in the buffer.
SparseRow rowOf(const SparseMat& A, int i, RowBuffer& buffer) {
  if (A.packedRows()) return A.row(i);
  // The result points into the buffer and lasts only until that is filled again, so a caller that
  // holds several rows at once needs a buffer for each.
  buffer.clear();
  A.forEachInRow(i, [&](int j, double value) { buffer.push_back({j, value}); });
  return {buffer.data(), buffer.size()};
}

// The order counts too: copyGroups() walks the rows of a triple with one index and keeps the
// columns of the first row only.
bool sameColumns(SparseRow a, SparseRow b) {
  return std::ranges::equal(a, b, [](auto& p, auto& q) { return p.column == q.column; });
}

/// rowProduct of a triple, each row summed in the order of its entries, from the stored columns of
/// its stretches: each of them one column, or, for a run of `node`, the first of so many.
template <std::size_t run, class Stretches>
void tripleProduct(const int* columns, const double* values, const Stretches& stretches,
                   const double* x, double* y) {
  // 8 kB of values ahead, a few triples, and asking for each cache line about once: more requests
  // than that slowed the product on eight threads.
  constexpr std::size_t perColumn = triple * run, ahead = 1024 / perColumn;
  // For nodes perColumn is 9, so values are requested at every step, 113 blocks ahead; for single
  // columns it is 3, which gives every second step and 341 ahead.
  constexpr std::size_t valueStride = std::max<std::size_t>(1, 8 / perColumn), columnStride = 16;
  double sumA = 0, sumB = 0, sumC = 0;
  std::size_t k = 0;
  for (const auto& stretch : stretches) {
    // Values jump over the blocks of dropped columns, but k runs on, since columns holds only the
    // kept ones. With nodes, skipped = 2 moves values by 18.
    values += perColumn * stretch.skipped;
    for (const std::size_t end = k + stretch.columns; k < end; ++k, values += perColumn) {
      if (k % valueStride == 0) prefetch(values, perColumn * ahead);
      if (k % columnStride == 0) prefetch(columns, k + ahead);
      const double* value = values;
      for (std::size_t c = 0; c < run; ++c, value += triple) {
        const double factor = x[columns[k] + c];
        sumA += value[0] * factor;
        sumB += value[1] * factor;
        sumC += value[2] * factor;
      }
    }
  }
  y[0] = sumA;
  y[1] = sumB;
  y[2] = sumC;
}

/// An array whose pages are not touched until it is filled.
template <class T>
std::unique_ptr<T[]> freshArray(std::size_t size) {
  // Plain make_unique would zero the array here, before preferHugePages() has seen it. Numbers in
  // it are indeterminate until copyGroups() writes them.
  auto array = std::make_unique_for_overwrite<T[]>(size);
  preferHugePages(array.get(), size * sizeof(T));
  return array;
}

}  // namespace

Multiplier::Multiplier(const SparseMat& A) : A_(A), stored_(A.core().viewed()) {
  const std::vector<std::size_t> before = findGroups();
  constexpr std::size_t blockWork = 16384;
  // Cuts fall between groups, so a triple is never split between blocks, and each row of a product
  // is written by one block.
  blockGroups_ = balancedCuts(before, blockWork);
  std::vector<std::size_t> blockRows;
  for (const std::size_t g : blockGroups_) blockRows.push_back(groups_[g].firstRow);
  rows_ = RowPartition(std::move(blockRows));
  copyGroups();
}

std::vector<std::size_t> Multiplier::findGroups() {
  const int n = A_.nrows();
  enum : std::uint8_t { likeNext = 1, nodes = 2 };
  // Bytes rather than vector<bool>, whose neighbouring bits share a word: rows handled by
  // different threads would then race.
  std::vector<std::uint8_t> shape(n);
  std::vector<std::size_t> sizes(n);
  largestMagnitude_ = parallelLargest(n, A_.rowGrain(), [&](int i) {
    RowBuffer own, next;
    const SparseRow row = rowOf(A_, i, own);
    sizes[i] = row.size();
    shape[i] = (i + 1 < n && sameColumns(row, rowOf(A_, i + 1, next)) ? likeNext : 0) |
               (inNodes(row, [](const SparseEntry& entry) { return entry.column; }) ? nodes : 0);
    double largest = 0;
    for (const SparseEntry& entry : row) largest = largerMagnitude(largest, entry.value);
    return largest;
  });
  std::vector<bool> startsTriple(n);
  for (const int first : findTriples(n, [&](int i) { return shape[i] & likeNext; })) {
    startsTriple[first] = true;
  }

  // A run of rows read in place is short beside a block, so that the blocks can be balanced.
  constexpr int longestRun = 32;
  std::vector<std::size_t> before{0};
  // Running totals: a group copied from end gets its starting offsets, and end then moves past
  // what the group needs in each array.
  Group end{0, Group::inPlace, 0, 0, 0};
  while (end.firstRow < n) {
    const int first = end.firstRow;
    const std::size_t size = sizes[first];
    std::size_t work = 0;
    if (startsTriple[first]) {
      Group group = end;
      group.shape = shape[first] & nodes ? Group::nodeTriple : Group::columnTriple;
      group.triple = group.shape == Group::nodeTriple ? storedTriple(first) : -1;
      if (group.triple >= 0) {
        const SparseMatCore::Triple stored = stored_.source->triple(group.triple);
        if (!storedValues_) storedValues_ = stored_.source->triple(0).values;
        // An offset into storedValues_, not values_, and end.firstValue does not move for it. The
        // difference between the firstValue of two neighbouring groups is therefore no measure of
        // a group's size.
        group.firstValue = stored.values - storedValues_;
        // A row of 12 entries has 4 nodes: if the stored triple has 4 too, its values are read
        // straight through; if it has 6, the view drops two, and stretches are needed to skip
        // them.
        group.shape =
            size / node == stored.columns.size() ? Group::storedTriple : Group::gappedTriple;
        if (group.shape == Group::gappedTriple) {
          // Counted by the same walk that fills them in copyGroups(), so that the space and the
          // contents agree.
          forStretches(stored, [&](std::size_t, std::size_t) { ++end.firstStretch; });
        }
      } else {
        end.firstValue += triple * size;
      }
      groups_.push_back(group);
      // A row of 12 entries takes 12 column numbers as a column triple, but 4 as nodes.
      end.firstColumn += group.shape == Group::columnTriple ? size : size / node;
      end.firstRow += triple;
      work = triple * (size + 1);
    } else {
      end.shape = Group::inPlace;
      end.triple = -1;
      groups_.push_back(end);
      do {
        work += sizes[end.firstRow++] + 1;
      } while (end.firstRow < n && end.firstRow - first < longestRun &&
               !startsTriple[end.firstRow]);
    }
    before.push_back(before.back() + work);
  }
  // A last entry that is no group: its firstRow is n and its offsets are the array sizes, so
  // groups_[g + 1] is valid for every real group, and loops over groups stop one short.
  groups_.push_back(end);

  if (!A_.packedRows()) {
    // Rows in triples keep length 0 here. With a triple in rows 0 to 2 and then rows of 2 and 5
    // entries, the sums are 0, 0, 0, 0, 2, 7, and entries_ holds 7.
    rowStarts_.assign(n + std::size_t{1}, 0);
    for (std::size_t g = 0; g + 1 < groups_.size(); ++g) {
      if (groups_[g].shape != Group::inPlace) continue;
      for (int i = groups_[g].firstRow; i < groups_[g + 1].firstRow; ++i) {
        rowStarts_[i + 1] = sizes[i];
      }
    }
    std::partial_sum(rowStarts_.begin(), rowStarts_.end(), rowStarts_.begin());
  }
  return before;
}

// The stored triple whose values can serve rows first to first + 2 as they are, or -1. The three
// rows must come from consecutive source rows that begin a stored triple, in the same order.
int Multiplier::storedTriple(int first) const {
  const auto sourceRow = [&](int i) {
    return stored_.sourceRows.empty() ? i : stored_.sourceRows[i];
  };
  const int row = sourceRow(first);
  if (row < 0 || sourceRow(first + 1) != row + 1 || sourceRow(first + 2) != row + 2) return -1;
  const int t = stored_.source->tripleOf(row);
  if (t < 0 || stored_.source->triple(t).firstRow != row) return -1;
  for (const int j : stored_.source->triple(t).columns) {
    const int c = columnOf(j);
    // Each stored node must be dropped whole or kept whole with its columns still consecutive,
    // because the product reads all nine values of a block from one column number.
    if (c < 0 ? columnOf(j + 1) >= 0 || columnOf(j + 2) >= 0
              : columnOf(j + 1) != c + 1 || columnOf(j + 2) != c + 2) {
      return -1;
    }
  }
  return t;
}

// Visits each longest run of kept nodes as a half-open range of indices into stored.columns. If
// the second and third of five nodes are dropped, the visits are (0, 1) and (3, 5). Looking at a
// node's first column is enough once storedTriple() has accepted the triple.
template <class Visit>
void Multiplier::forStretches(const SparseMatCore::Triple& stored, const Visit& visit) const {
  const std::span<const int> columns = stored.columns;
  for (std::size_t k = 0; k < columns.size();) {
    while (k < columns.size() && columnOf(columns[k]) < 0) ++k;
    const std::size_t first = k;
    while (k < columns.size() && columnOf(columns[k]) >= 0) ++k;
    if (k > first) visit(first, k);
  }
}

void Multiplier::copyGroups() {
  columns_ = freshArray<int>(groups_.back().firstColumn);
  stretches_ = freshArray<Stretch>(groups_.back().firstStretch);
  values_ = freshArray<double>(groups_.back().firstValue);
  if (!rowStarts_.empty()) entries_ = freshArray<SparseEntry>(rowStarts_.back());
  // Blocks can be filled at the same time, since the offsets give each group a range of its own in
  // every array.
  rows_.forBlocks([&](std::size_t block) {
    for (std::size_t g = firstGroup(block); g < firstGroup(block + 1); ++g) {
      const Group &group = groups_[g], &next = groups_[g + 1];
      if (group.shape == Group::inPlace) {
        if (rowStarts_.empty()) continue;
        for (int i = group.firstRow; i < next.firstRow; ++i) {
          SparseEntry* entry = entries_.get() + rowStarts_[i];
          A_.forEachInRow(i, [&](int j, double value) { *entry++ = {j, value}; });
        }
        continue;
      }
      int* column = &columns_[group.firstColumn];
      if (group.inStorage()) {
        const SparseMatCore::Triple stored = stored_.source->triple(group.triple);
        Stretch* stretch = stretches_.get() + group.firstStretch;
        std::size_t read = 0;
        forStretches(stored, [&](std::size_t first, std::size_t end) {
          if (group.shape == Group::gappedTriple) {
            *stretch++ = {static_cast<std::uint32_t>(first - read),
                          static_cast<std::uint32_t>(end - first)};
          }
          // Only the column numbers are copied, translated to those of the view; the values stay
          // in the storage.
          for (std::size_t k = first; k < end; ++k) *column++ = columnOf(stored.columns[k]);
          read = end;
        });
        continue;
      }
      double* value = &values_[group.firstValue];
      std::array<RowBuffer, triple> buffers;
      std::array<SparseRow, triple> rows;
      for (int r = 0; r < triple; ++r) rows[r] = rowOf(A_, group.firstRow + r, buffers[r]);
      for (std::size_t k = 0; k < rows[0].size(); ++k) {
        if (group.shape == Group::columnTriple || k % node == 0) *column++ = rows[0][k].column;
        // Column by column, the three rows side by side: the order in which tripleProduct() takes
        // them.
        for (const SparseRow& row : rows) *value++ = row[k].value;
      }
    }
  });
}

// Counts the matrix data that a product goes through, owned or not: values left in the storage and
// rows read in place are included, the blocks that stretches skip are not.
std::size_t Multiplier::bytes() const {
  std::size_t inPlace = 0, storedBlocks = 0;
  for (std::size_t g = 0; g + 1 < groups_.size(); ++g) {
    if (groups_[g].inStorage()) {
      storedBlocks += groups_[g + 1].firstColumn - groups_[g].firstColumn;
    } else if (groups_[g].shape == Group::inPlace) {
      for (int i = groups_[g].firstRow; i < groups_[g + 1].firstRow; ++i) {
        inPlace += rowInPlace(i).size();
      }
    }
  }
  const Group& end = groups_.back();
  return sizeof(Group) * groups_.size() + sizeof(int) * end.firstColumn +
         sizeof(Stretch) * end.firstStretch + sizeof(double) * end.firstValue +
         sizeof(SparseEntry) * inPlace + triple * node * sizeof(double) * storedBlocks;
}

// Writes y = A x and returns w·y. Every group's part of y is complete before it is summed, so w
// may be x, as in CG, but y must not be x, which is still being read.
double Multiplier::multiplyAndDot(const DoubleVec& x, DoubleVec& y, const DoubleVec& w) const {
  return rows_.sumBlocks([&](std::size_t block) {
    return laneSum(firstGroup(block), firstGroup(block + 1), [&](std::size_t g) {
      const Group &group = groups_[g], &next = groups_[g + 1];
      if (group.shape == Group::inPlace) {
        for (int i = group.firstRow; i < next.firstRow; ++i) {
          y[i] = rowProduct(rowInPlace(i), x.data());
        }
      } else {
        const double* values =
            (group.inStorage() ? storedValues_ : values_.get()) + group.firstValue;
        const int* columns = columns_.get() + group.firstColumn;
        const std::array whole{
            Stretch{0, static_cast<std::uint32_t>(next.firstColumn - group.firstColumn)}};
        if (group.shape == Group::gappedTriple) {
          tripleProduct<node>(columns, values,
                              std::span(stretches_.get() + group.firstStretch,
                                        stretches_.get() + next.firstStretch),
                              x.data(), &y[group.firstRow]);
        } else if (group.shape == Group::columnTriple) {
          tripleProduct<1>(columns, values, whole, x.data(), &y[group.firstRow]);
        } else {
          tripleProduct<node>(columns, values, whole, x.data(), &y[group.firstRow]);
        }
      }
      double sum = 0;
      for (int i = group.firstRow; i < next.firstRow; ++i) sum += w[i] * y[i];
      return sum;
    });
  });
}

// Writes r = b - A x and returns ‖r‖, unscaled. Near a solution the terms of a row almost cancel,
// so the rounding errors of a plain sum could swamp the result. x must not be r.
double Multiplier::residual(const DoubleVec& b, const DoubleVec& x, DoubleVec& r) const {
  return std::sqrt(rows_.sumRows([&](std::size_t i) {
    // The sum's own rounding errors, and the products', are summed apart and added at the end.
    double sum = b[i], errors = 0;
    A_.forEachInRow(static_cast<int>(i), [&](int j, double value) {
      // value x[j] is product + its error exactly, which fma gives; sum - product is next + the
      // error of that sum exactly (Knuth's TwoSum).
      const double product = value * x[j], next = sum - product, back = next - sum;
      // With sum = 1 and an exact product of 2⁻⁶⁰, next rounds to 1 and back is 0, so errors
      // receives the lost -2⁻⁶⁰. This relies on the operations being done as written; algebraic
      // simplification would turn the correction into zero.
      errors += ((sum - (next - back)) - (product + back)) - std::fma(value, x[j], -product);
      sum = next;
    });
    const double component = r[i] = sum + errors;
    return component * component;
  }));
}

}  // namespace zem
