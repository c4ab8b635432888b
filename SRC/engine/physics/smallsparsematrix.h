// Small dense matrices that know which of their entries were written.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <iosfwd>
#include <span>
#include <vector>

#include "common/values/coord.h"

namespace zem {

/// Every write marks its entry, even a write of zero, and only the marked entries reach the global
/// matrices. An unmarked entry is zero. Made to be reused: nothing allocates but growing, and an
/// empty matrix costs nothing to reset or to add. Indices are not checked, except by at().
class SmallSparseMatrix {
public:
  SmallSparseMatrix() = default;
  SmallSparseMatrix(int rows, int cols) { reset(rows, cols); }

  int rows() const { return rows_; }
  int cols() const { return cols_; }
  /// Whether no entry is marked.
  bool empty() const { return empty_; }
  /// Whether every entry is.
  bool full() const;
  /// Whether this entry is marked.
  bool nonzero(int i, int j) const { return marks_[word(i, j)] & bit(j); }

  /// Zeroes and unmarks every entry.
  void reset();
  /// The same, in a new shape. A negative size throws ErrProgrammingError.
  void reset(int rows, int cols);

  /// Row after row.
  std::span<const double> values() const { return values_; }
  double operator()(int i, int j) const { return values_[offset(i, j)]; }
  /// Marks the entry, even if the caller only reads it.
  double& operator()(int i, int j) {
    empty_ = false;
    marks_[word(i, j)] |= bit(j);
    return values_[offset(i, j)];
  }
  /// The same, but throws ErrBadIndex outside the matrix.
  double& at(int i, int j);

  /// Adds a number for each row to column j: one node's part for a scalar field.
  void addColumn(int j, std::span<const double> column) {
    for (int i = 0; i < rows_; ++i) (*this)(i, j) += column[i];
  }
  /// Adds a vector for each row to columns j to j + 2: one node's part for a vector field.
  void addColumns(int j, std::span<const Coord3D> block) {
    markColumns(j, 3);
    for (int i = 0; i < rows_; ++i) {
      for (int k = 0; k < 3; ++k) values_[offset(i, j + k)] += block[i][k];
    }
  }
  /// Marks `count` whole columns from j on, as adding zeros would.
  void markColumns(int j, int count);

  /// Adds to row i the sum of factors[k] times row sourceRows[k] of another matrix with as many
  /// columns, and marks what is marked in any of those rows.
  template <std::size_t N>
  void addRows(int i, const SmallSparseMatrix& source, const std::array<int, N>& sourceRows,
               const std::array<double, N>& factors);

  /// Adds the entries and the marks. Another shape throws ErrProgrammingError.
  SmallSparseMatrix& operator+=(const SmallSparseMatrix& other);

  /// Calls visit(j, value) for each marked entry of row i, from left to right.
  template <class Visit>
  void forEachMarked(int i, Visit visit) const {
    for (int first = 0; first < cols_; first += wordBits) {
      for (Word marks = marks_[word(i, first)]; marks != 0; marks &= marks - 1) {
        const int j = first + std::countr_zero(marks);
        visit(j, (*this)(i, j));
      }
    }
  }

private:
  using Word = std::uint64_t;
  static constexpr int wordBits = 64;

  // Row after row, because assembly combines whole rows. Each row's marks begin a new word.
  std::size_t offset(std::size_t i, std::size_t j) const { return i * cols_ + j; }
  std::size_t word(std::size_t i, std::size_t j) const { return i * wordsPerRow_ + j / wordBits; }
  static Word bit(std::size_t j) { return Word{1} << j % wordBits; }

  int rows_ = 0, cols_ = 0, wordsPerRow_ = 0;
  bool empty_ = true;
  std::vector<double> values_;
  std::vector<Word> marks_;
};

template <std::size_t N>
void SmallSparseMatrix::addRows(int i, const SmallSparseMatrix& source,
                                const std::array<int, N>& sourceRows,
                                const std::array<double, N>& factors) {
  Word anyMarks = 0;
  for (int first = 0; first < cols_; first += wordBits) {
    Word marks = 0;
    for (int row : sourceRows) marks |= source.marks_[source.word(row, first)];
    marks_[word(i, first)] |= marks;
    anyMarks |= marks;
  }
  if (anyMarks == 0) return;
  empty_ = false;

  // Unmarked entries are zero, so the whole row can be summed without a branch.
  double* __restrict const sum = &values_[offset(i, 0)];
  std::array<const double*, N> terms;
  for (std::size_t k = 0; k < N; ++k) terms[k] = &source.values_[offset(sourceRows[k], 0)];
  const std::array<double, N> scales = factors;
  for (int j = 0; j < cols_; ++j) {
    double value = scales[0] * terms[0][j];
    for (std::size_t k = 1; k < N; ++k) value += scales[k] * terms[k][j];
    sum[j] += value;
  }
}

/// As a SmallMatrix is written.
std::ostream& operator<<(std::ostream& os, const SmallSparseMatrix& m);

}  // namespace zem
