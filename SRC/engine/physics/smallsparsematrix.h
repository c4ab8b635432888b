// Small dense matrices that know which of their entries were written.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <iosfwd>
#include <span>
#include <vector>

#include "common/values/coord.h"

// A clone is chosen while its library is being relocated. Built for ThreadSanitizer, the chooser
// calls the sanitizer's runtime through an entry not yet relocated, and so only the default is
// made.
#if defined(__SANITIZE_THREAD__)
#define ZEM_WITH_AVX2_CLONE
#else
#define ZEM_WITH_AVX2_CLONE __attribute__((target_clones("avx2", "default")))
#endif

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
  void markColumns(int j, int count) {
    if (count <= 0) return;
    if (j % wordBits + count > wordBits) return markWords(j, count);
    markWord(j / wordBits, ~Word{0} >> (wordBits - count) << j % wordBits);
  }

  /// A weak form's product, for rows that stand node after node, a row for each component: adds to
  /// row n * sources.size() + i the sum of factors[n][k] times row sources[i][k] of another matrix
  /// with as many columns, and marks what is marked in any of those rows. Runs four columns at once
  /// where the processor has AVX2, with the same operations in the same order: the same bits.
  template <std::size_t N>
  ZEM_WITH_AVX2_CLONE void addRows(const SmallSparseMatrix& source,
                                   std::span<const std::array<int, N>> sources,
                                   std::span<const std::array<double, N>> factors);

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
  /// The same marks in word w of every row.
  void markWord(int w, Word marks) {
    for (Word* word = &marks_[w]; word < marks_.data() + marks_.size(); word += wordsPerRow_) {
      *word |= marks;
    }
    empty_ = false;
  }
  /// markColumns() across words.
  void markWords(int j, int count);

  int rows_ = 0, cols_ = 0, wordsPerRow_ = 0;
  bool empty_ = true;
  std::vector<double> values_;
  std::vector<Word> marks_;
};

namespace detail {

/// Adds to R rows, `stride` apart from `sums` on, the sum of factors[r][k] times the rows of
/// `source` that begin at starts[k], each `cols` long. The rows share the loads of the source, and
/// the columns are the loop that vectorises, as wide as the caller was compiled for.
template <std::size_t R, std::size_t N>
[[gnu::always_inline]] inline void addProducts(double* __restrict sums, std::size_t stride,
                                               const double* __restrict source,
                                               const std::array<std::size_t, N>& starts,
                                               const std::array<double, N>* factors, int cols) {
  std::array<std::array<double, N>, R> scales;
  std::copy_n(factors, R, scales.begin());
  for (int j = 0; j < cols; ++j) {
    std::array<double, N> column;
    for (std::size_t k = 0; k < N; ++k) column[k] = source[starts[k] + j];
    for (std::size_t r = 0; r < R; ++r) {
      double value = scales[r][0] * column[0];
      for (std::size_t k = 1; k < N; ++k) value += scales[r][k] * column[k];
      sums[r * stride + j] += value;
    }
  }
}

}  // namespace detail

template <std::size_t N>
void SmallSparseMatrix::addRows(const SmallSparseMatrix& source,
                                std::span<const std::array<int, N>> sources,
                                std::span<const std::array<double, N>> factors) {
  if (source.empty_) return;
  const std::size_t components = sources.size(), nodes = factors.size();
  const std::size_t stride = components * cols_;
  for (std::size_t i = 0; i < components; ++i) {
    // Every node's row of this component takes the same marks.
    Word anyMarks = 0;
    for (int first = 0; first < cols_; first += wordBits) {
      Word marks = 0;
      for (int row : sources[i]) marks |= source.marks_[source.word(row, first)];
      for (std::size_t n = 0; n < nodes; ++n) marks_[word(n * components + i, first)] |= marks;
      anyMarks |= marks;
    }
    if (anyMarks == 0) continue;
    empty_ = false;

    // Unmarked entries are zero, so whole rows can be summed without a branch.
    std::array<std::size_t, N> starts;
    for (std::size_t k = 0; k < N; ++k) starts[k] = source.offset(sources[i][k], 0);
    const double* const terms = source.values_.data();
    double* const sums = &values_[offset(i, 0)];
    std::size_t n = 0;
    for (; n + 2 <= nodes; n += 2) {
      detail::addProducts<2>(sums + n * stride, stride, terms, starts, &factors[n], cols_);
    }
    if (n < nodes) {
      detail::addProducts<1>(sums + n * stride, stride, terms, starts, &factors[n], cols_);
    }
  }
}

/// As a SmallMatrix is written.
std::ostream& operator<<(std::ostream& os, const SmallSparseMatrix& m);

}  // namespace zem
