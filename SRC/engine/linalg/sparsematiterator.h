// Iterators over a sparse matrix that stay safe whatever happens to it. They are for Python:
// library code reads SparseMat::row() or calls SparseMat::forEachEntry(), which are faster.
#pragma once

#include <climits>
#include <ostream>

#include "common/runtime/zemerror.h"
#include "engine/linalg/sparsemat.h"

namespace zem {

/// A place among the stored entries of the whole matrix or of one row. It shares the matrix, and
/// counts rows and entries, so a change of the matrix can alter what it meets but not strand it.
/// Asking a finished iterator for its entry throws ErrProgrammingError.
template <bool oneRow, bool writable>
class SparseIterator {
public:
  /// At the first entry of the matrix.
  explicit SparseIterator(const SparseMat& matrix) requires(!oneRow)
      : matrix_(matrix), place_(settled({0, 0})) {}
  /// At the first entry of a row.
  SparseIterator(const SparseMat& matrix, int row) requires(oneRow)
      : matrix_(matrix), place_{row, 0} {
    if (row < 0 || row >= matrix.nrows()) {
      throw ErrProgrammingError(concat(name(), " row index out of range"));
    }
  }
  /// At the entry of an iterator over the whole matrix, and confined to its row.
  explicit SparseIterator(const SparseIterator<!oneRow, writable>& other) requires(oneRow)
      : matrix_(other.matrix_), place_(other.entryPlace()) {}

  bool done() const { return !holdsEntry(settled(place_)); }
  int row() const { return oneRow ? place_.first : entryPlace().first; }
  int col() const { return entry().column; }
  double value() const { return entry().value; }
  void setValue(double value) requires writable {
    const auto [i, k] = entryPlace();
    matrix_.writableRow(i)[k].value = value;
  }

  /// At the end of the matrix this does nothing, and at the end of one row it throws.
  SparseIterator& operator++() {
    const auto [i, k] = oneRow ? entryPlace() : settled(place_);
    place_ = settled({i, k + 1});
    return *this;
  }
  SparseIterator& operator--() requires oneRow {
    --place_.second;
    return *this;
  }

  template <bool otherWritable>
  bool operator==(const SparseIterator<oneRow, otherWritable>& other) const {
    return settled(place_) == other.settled(other.place_);
  }

  friend std::ostream& operator<<(std::ostream& os, const SparseIterator& iterator) {
    os << name() << '(';
    if (!iterator.done()) return os << iterator.row() << ',' << iterator.col() << ')';
    if (oneRow || writable) return os << "<done>)";
    return os << iterator.matrix_.nrows() << ",0) [done]";
  }

private:
  template <bool, bool>
  friend class SparseIterator;

  using Place = std::pair<int, std::size_t>;  ///< a row, and a position in it

  static std::string name() {
    return concat("SparseMat", oneRow ? "Row" : "", writable ? "" : "Const", "Iterator");
  }

  bool holdsEntry(Place place) const {
    return place.first < matrix_.nrows() && place.second < matrix_.row(place.first).size();
  }

  /// Moves on from the end of a row. The end of the matrix lies beyond any row it may yet get.
  Place settled(Place place) const {
    if (oneRow) return place;
    for (; place.first < matrix_.nrows(); place = {place.first + 1, 0}) {
      if (holdsEntry(place)) return place;
    }
    return {INT_MAX, 0};
  }

  Place entryPlace() const {
    const Place place = settled(place_);
    if (!holdsEntry(place)) throw ErrProgrammingError(concat(name(), " is done"));
    return place;
  }

  SparseEntry entry() const {
    const auto [i, k] = entryPlace();
    return matrix_.row(i)[k];
  }

  SparseMat matrix_;
  Place place_;
};

using SparseMatIterator = SparseIterator<false, true>;
using SparseMatConstIterator = SparseIterator<false, false>;
using SparseMatRowIterator = SparseIterator<true, true>;
using SparseMatRowConstIterator = SparseIterator<true, false>;

}  // namespace zem
