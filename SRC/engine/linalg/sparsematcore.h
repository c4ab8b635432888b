// The storage behind a SparseMat.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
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

/// A dense block of numbers with the places where they go, such as the matrix of one element.
struct MatrixBlock {
  std::span<const int> rows, columns;  ///< in any order
  std::span<const double> values;      ///< row after row
  /// Laid out as `values`: nonzero for those that are to be stored. Empty means all of them. The
  /// index of a row or column that stores nothing is not used, and may be negative.
  std::span<const std::uint8_t> stored = {};
};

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
/// packs the rows into a single array, which a product reads from end to end.
class SparseMatCore : public LiveCounted<SparseMatCore> {
public:
  using Entry = SparseEntry;

  explicit SparseMatCore(int nrows = 0, int ncols = 0);

  /// The matrix that inserting the entries in their order would make, without the cost of growing
  /// rows. forEachEntry(put) must call put(i, j, value) for each entry; it is called twice.
  template <class ForEachEntry>
  static SparseMatCore gather(int nrows, int ncols, const ForEachEntry& forEachEntry);
  /// The entries of a consolidated `source` whose row and column are both mapped, at the mapped
  /// positions, read where they are: `source` must not change while the view lives. The maps must
  /// keep the order, and map no two indices to one, as isView() tells; the size is that of their
  /// ranges. The first use of row() copies the view into storage of its own, and so does any
  /// change.
  static SparseMatCore view(std::shared_ptr<const SparseMatCore> source, const DoFMap& rows,
                            const DoFMap& columns);
  /// Whether view() can be made with those maps.
  static bool isView(const DoFMap& map);

  int nrows() const { return nrows_; }
  int ncols() const { return static_cast<int>(usedColumns_.size()); }
  std::size_t nnonzeros() const { return nnonzeros_; }
  bool consolidated() const { return consolidated_; }
  bool is_nonempty_row(int i) const { return 0 <= i && i < nrows() && !row(i).empty(); }
  bool is_nonempty_col(int j) const { return 0 <= j && j < ncols() && usedColumns_[j]; }

  /// Valid until the next change other than of values. Does not check i.
  SparseRow row(int i) const {
    if (view_ && !view_->copied.load(std::memory_order_acquire)) [[unlikely]]
      copyView();
    if (growing_) return (*growing_)[i];
    return {packed_.data() + rowStarts_[i], packed_.data() + rowStarts_[i + 1]};
  }
  /// The same, for changing values. The columns must be left alone.
  std::span<Entry> writableRow(int i) {
    ownStorage();
    const SparseRow entries = row(i);
    return {const_cast<Entry*>(entries.data()), entries.size()};
  }
  /// Calls visit(column, value) for the entries of row i in their order, and reads those of a view
  /// where they are. Does not check i.
  template <class Visit>
  void forEachInRow(int i, const Visit& visit) const {
    if (!view_) {
      for (const Entry& entry : row(i)) visit(entry.column, entry.value);
    } else if (const int source = view_->sourceRows[i]; source >= 0) {
      for (const Entry& entry : view_->source->row(source)) {
        if (const int column = view_->columns[entry.column]; column >= 0)
          visit(column, entry.value);
      }
    }
  }
  /// Whether this is a view of another matrix, read where it is by forEachInRow().
  bool viewed() const { return view_ != nullptr; }

  /// Grows to at least that size.
  void resize(int nrows, int ncols);
  void insert(int i, int j, double value);
  void addBlock(const MatrixBlock& block);
  /// Sorts one row and sums its repeats. The matrix does not become consolidated by it.
  void consolidate_row(int i);
  void consolidate();

  // A fill of fixed shape, which assembly writes straight into.

  /// Puts every position of the pattern in place, holding zero and not yet stored, in storage that
  /// the matrix had already if it is large enough. What the matrix held is gone. Until endFill(),
  /// only its fill rows may change it.
  void beginFill(const SparsityPattern& pattern);
  /// The places of one row of the pattern, during a fill.
  struct FillRow {
    /// Adds to the value at that place, and stores its position. Not checked.
    void addAt(int place, double value) {
      entries[place].value += value;
      filled[place] = true;
    }

    Entry* entries;
    std::uint8_t* filled;
  };
  /// Threads may fill different rows at once. Does not check i.
  FillRow fillRow(int i) {
    return {packed_.data() + rowStarts_[i], filled_.data() + rowStarts_[i]};
  }
  /// Drops the positions that nothing was added to. The matrix is consolidated afterwards, and as
  /// large as its entries make it.
  void endFill();

private:
  /// What a view reads, and its own copy, made once.
  struct View {
    std::shared_ptr<const SparseMatCore> source;
    std::vector<int> sourceRows;  ///< of each row, or -1 for one that the source lacks
    std::vector<int> columns;     ///< of each of the source's columns, or -1
    std::once_flag copying;
    std::atomic<bool> copied = false;
  };

  /// Any number of threads may call it at once.
  void copyView() const;
  /// Makes a view an ordinary matrix, which may change.
  void ownStorage();
  GrowingRows& unpack();
  void pack();
  void consolidatePackedRows();
  void mergeIntoRow(int i, std::span<Entry> incoming);

  int nrows_ = 0;
  std::size_t nnonzeros_ = 0;
  bool consolidated_ = true;
  std::vector<std::uint8_t> usedColumns_;

  std::unique_ptr<GrowingRows> growing_;  ///< if set, it has the entries, and packed_ has none
  std::vector<Entry, UnsetItems<Entry>> packed_{hugePages()};
  std::vector<std::size_t> rowStarts_{0};  ///< into packed_, with its end as the last
  /// During a fill, whether each position is stored.
  std::vector<std::uint8_t, UnsetItems<std::uint8_t>> filled_{hugePages()};
  std::unique_ptr<View> view_;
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
