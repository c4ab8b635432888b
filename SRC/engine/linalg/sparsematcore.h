// The storage behind a SparseMat.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "common/runtime/hugepages.h"
#include "common/runtime/livecount.h"
#include "engine/linalg/dofmap.h"
#include "engine/linalg/growingrows.h"
#include "engine/linalg/sparserow.h"
#include "engine/linalg/sparsitypattern.h"

namespace zem {

/// The number of SparseMatCores that are alive.
long nSparseMatCores();

/// Hands out memory from huge pages, and leaves what a resize adds unset: each fill writes every
/// entry, on all cores, and only then are the pages touched.
template <class T>
class UnsetItems : public std::pmr::polymorphic_allocator<T> {
public:
  using std::pmr::polymorphic_allocator<T>::polymorphic_allocator;
  template <class U>
  struct rebind {
    using other = UnsetItems<U>;
  };
  UnsetItems select_on_container_copy_construction() const { return {}; }

  template <class U>
  void construct(U* place) noexcept {
    ::new (static_cast<void*>(place)) U;
  }
  template <class U, class... Arguments>
  void construct(U* place, Arguments&&... arguments) {
    std::pmr::polymorphic_allocator<T>::construct(place, std::forward<Arguments>(arguments)...);
  }
};

/// Rows of (column, value) entries. Stored zeros count as entries, and none is ever dropped.
///
/// While a matrix is being filled, each row is an array of its own that can grow. Consolidation
/// packs the rows into a single array, which a product reads from end to end. A fill of fixed shape
/// stores the three rows of a node of a vector field, whose columns come in the threes of nodes, as
/// a triple of 3 x 3 blocks with one column each: 8.4 bytes an entry instead of 12.
class SparseMatCore : public LiveCounted<SparseMatCore> {
public:
  using Entry = SparseEntry;

  explicit SparseMatCore(int nrows = 0, int ncols = 0);

  /// The matrix that inserting the entries in their order would make, without the cost of growing
  /// rows. forEachEntry(put) must call put(i, j, value) for each entry; it is called twice.
  template <class ForEachEntry>
  static SparseMatCore gather(int nrows, int ncols, const ForEachEntry& forEachEntry);
  /// The entries of a consolidated `source` whose row and column are both mapped, at the mapped
  /// positions, read where they are: `source` must not change while the view lives, and is not a
  /// view itself. The maps must keep the order, and map no two indices to one, as isView() tells;
  /// the size is that of their ranges.
  static SparseMatCore view(std::shared_ptr<const SparseMatCore> source, const DoFMap& rows,
                            const DoFMap& columns);
  /// Whether view() can be made with those maps.
  static bool isView(const DoFMap& map);

  int nrows() const { return nrows_; }
  int ncols() const { return static_cast<int>(usedColumns_.size()); }
  std::size_t nnonzeros() const { return nnonzeros_; }
  bool consolidated() const { return consolidated_; }
  bool is_nonempty_row(int i) const;
  bool is_nonempty_col(int j) const { return 0 <= j && j < ncols() && usedColumns_[j]; }

  /// Valid until the next change other than of values. Does not check i. Unless packedRows(), the
  /// first call copies the matrix into packed rows, once, which it keeps until it changes.
  SparseRow row(int i) const {
    if (!packedRows()) [[unlikely]]
      return packedCopy().row(i);
    return storedRow(i);
  }
  /// The same, for changing values. The columns must be left alone.
  std::span<Entry> writableRow(int i) {
    ownStorage();
    const SparseRow entries = row(i);
    return {const_cast<Entry*>(entries.data()), entries.size()};
  }
  /// Calls visit(column, value) for the entries of row i in their order, and reads them where they
  /// are, whatever the storage. Does not check i.
  template <class Visit>
  void forEachInRow(int i, const Visit& visit) const {
    if (!view_) return forEachStored(i, visit);
    if (const int source = view_->sourceRows[i]; source >= 0) {
      view_->source->forEachStored(source, [&](int j, double value) {
        if (const int column = view_->columns[j]; column >= 0) visit(column, value);
      });
    }
  }
  /// Whether row() gives the stored rows, rather than a copy: false for a view, and for a matrix
  /// with triples.
  bool packedRows() const { return !copy_; }
  /// Makes the storage packed rows of the matrix's own, as writableRow() does at its first call.
  /// Once it has, threads may change different rows at once.
  void ownStorage();

  // Triples of 3 x 3 blocks, which a product reads where they are.

  /// The triple that row i is in, or -1.
  int tripleOf(int i) const { return tripleOf_.empty() ? -1 : tripleOf_[i]; }
  struct Triple {
    int firstRow;
    std::span<const int> columns;  ///< the first of each block's three
    const double* values;          ///< 9 a block, column by column, the three rows of each
  };
  Triple triple(int t) const {
    const std::size_t first = tripleBlocks_[t], count = tripleBlocks_[t + 1] - first;
    return {tripleRows_[t], std::span(blockColumns_).subspan(first, count),
            blockValues_.data() + 9 * first};
  }
  /// What a view reads: the matrix, and for each row and column of the view, its number there.
  struct Viewed {
    const SparseMatCore* source;
    std::span<const int> sourceRows;  ///< of each row of the view, or -1
    std::span<const int> columns;     ///< in the view, of each column of the source, or -1
  };
  /// Of a view; for any other, this matrix with empty maps, which stand for the same numbers.
  Viewed viewed() const;

  /// Grows to at least that size.
  void resize(int nrows, int ncols);
  void insert(int i, int j, double value);
  /// Sorts one row and sums its repeats. The matrix does not become consolidated by it.
  void consolidate_row(int i);
  void consolidate();

  // A fill of fixed shape, which assembly writes straight into.

  /// Puts every position of the pattern in place, holding zero and not yet stored, in storage that
  /// the matrix had already if it is large enough. What the matrix held is gone. Until endFill(),
  /// only its fill rows may change it.
  void beginFill(const SparsityPattern& pattern);
  /// The places of one row of the pattern, during a fill.
  class FillRow {
  public:
    FillRow() = default;
    /// The value of place k is at `values` + k `stride` bytes, whether it is stored at `filled` + k
    /// `filledStride`.
    FillRow(std::byte* values, std::size_t stride, std::uint8_t* filled, std::size_t filledStride)
        : values_(values), filled_(filled), stride_(stride), filledStride_(filledStride) {}

    explicit operator bool() const { return values_ != nullptr; }
    /// Adds to the value at that place, and stores its position. Not checked.
    void addAt(int place, double value) {
      // Through a copy, since the value of a packed entry is not aligned.
      std::byte* const at = values_ + stride_ * place;
      double sum;
      std::memcpy(&sum, at, sizeof sum);
      sum += value;
      std::memcpy(at, &sum, sizeof sum);
      filled_[filledStride_ * place] = true;
    }

  private:
    std::byte* values_ = nullptr;
    std::uint8_t* filled_ = nullptr;
    std::size_t stride_ = 0, filledStride_ = 0;
  };
  /// Threads may fill different rows at once. Does not check i.
  FillRow fillRow(int i);
  /// Drops the positions that nothing was added to: a triple that lacks any is stored as rows. The
  /// matrix is consolidated afterwards, and as large as its entries make it.
  void endFill();

private:
  /// What a view reads.
  struct View {
    std::shared_ptr<const SparseMatCore> source;
    std::vector<int> sourceRows;  ///< of each row, or -1 for one that the source lacks
    std::vector<int> columns;     ///< of each of the source's columns, or -1
  };
  /// The packed rows of a matrix that stores them otherwise, made once.
  struct PackedCopy {
    std::once_flag making;
    std::unique_ptr<SparseMatCore> rows;
  };

  /// forEachInRow() of a matrix that is not a view.
  template <class Visit>
  void forEachStored(int i, const Visit& visit) const {
    if (const int t = tripleOf(i); t >= 0) {
      const int r = i - tripleRows_[t];
      for (std::size_t b = tripleBlocks_[t]; b < tripleBlocks_[t + 1]; ++b) {
        const double* values = &blockValues_[9 * b + r];
        for (int c = 0; c < 3; ++c) visit(blockColumns_[b] + c, values[3 * c]);
      }
    } else {
      for (const Entry& entry : storedRow(i)) visit(entry.column, entry.value);
    }
  }
  /// A row that is not in a triple.
  SparseRow storedRow(int i) const {
    if (growing_) return (*growing_)[i];
    return {packed_.data() + rowStarts_[i], packed_.data() + rowStarts_[i + 1]};
  }
  /// Any number of threads may call it at once.
  const SparseMatCore& packedCopy() const;
  /// Lays out the triples of a fill, and returns whether each row is in one.
  std::vector<bool> layOutTriples(const SparsityPattern& pattern);
  /// Stores the incomplete triples as rows, with only the positions that were filled.
  void unpackIncompleteTriples(std::vector<std::size_t>& kept);
  void findColumns();
  GrowingRows& unpack();
  void pack();
  void consolidatePackedRows();

  int nrows_ = 0;
  std::size_t nnonzeros_ = 0;
  bool consolidated_ = true;
  std::vector<std::uint8_t> usedColumns_;

  std::unique_ptr<GrowingRows> growing_;  ///< if set, it has the entries, and packed_ has none
  std::vector<Entry, UnsetItems<Entry>> packed_{hugePages()};
  std::vector<std::size_t> rowStarts_{0};  ///< into packed_, with its end as the last
  /// During a fill, whether each position is stored.
  std::vector<std::uint8_t, UnsetItems<std::uint8_t>> filled_{hugePages()};

  // The triples: the first row of each; the first block of each, and the end; the first column of
  // each block; the values as Triple describes them, and during a fill whether each is stored.
  std::vector<int> tripleOf_, tripleRows_;
  std::vector<std::size_t> tripleBlocks_{0};
  std::vector<int, UnsetItems<int>> blockColumns_{hugePages()};
  std::vector<double, UnsetItems<double>> blockValues_{hugePages()};
  std::vector<std::uint8_t, UnsetItems<std::uint8_t>> blockFilled_{hugePages()};

  std::unique_ptr<View> view_;
  std::unique_ptr<PackedCopy> copy_;  ///< set unless the rows are packed
};

template <class ForEachEntry>
SparseMatCore SparseMatCore::gather(int nrows, int ncols, const ForEachEntry& forEachEntry) {
  SparseMatCore core(nrows, ncols);
  std::vector<std::size_t> next(nrows);  // first each row's length, then its next free place
  forEachEntry([&](int i, int j, double) {
    if (i >= core.nrows() || j >= core.ncols()) {
      core.resize(i + 1, j + 1);
      next.resize(core.nrows());
    }
    ++next[i];
    core.usedColumns_[j] = true;
  });

  for (int i = 0; i < core.nrows(); ++i) {
    core.rowStarts_[i + 1] = core.rowStarts_[i] + next[i];
    next[i] = core.rowStarts_[i];
  }
  core.nnonzeros_ = core.rowStarts_.back();
  core.consolidated_ = core.nnonzeros_ == 0;
  core.packed_.resize(core.nnonzeros_);
  forEachEntry([&](int i, int j, double value) { core.packed_[next[i]++] = {j, value}; });
  return core;
}

}  // namespace zem
