/*
 * Does the resetting, adding and printing of a matrix whose written entries are tracked by one bit
 * each. The methods rely on empty_ being true only while all values and marks are zero, which lets
 * them skip empty matrices.
 */
#include "engine/physics/smallsparsematrix.h"

#include <algorithm>
#include <ostream>

#include "common/runtime/zemerror.h"

namespace zem {

void SmallSparseMatrix::reset() {
  if (empty_) return;
  std::ranges::fill(values_, 0.0);
  std::ranges::fill(marks_, Word{0});
  empty_ = true;
}

void SmallSparseMatrix::reset(int rows, int cols) {
  const std::size_t height = checkedSize(rows), width = checkedSize(cols);
  const std::size_t words = (width + wordBits - 1) / wordBits;
  // Clears the old entries before resizing, since resize() zeroes only what it appends. Rows of 65
  // columns take two mark words.
  reset();
  values_.resize(height * width);
  marks_.resize(height * words);
  rows_ = rows;
  cols_ = cols;
  wordsPerRow_ = static_cast<int>(words);
}

bool SmallSparseMatrix::full() const {
  std::size_t marked = 0;
  for (const Word marks : marks_) marked += std::popcount(marks);
  // A matrix without entries counts as full.
  return marked == values_.size();
}

double& SmallSparseMatrix::at(int i, int j) {
  return (*this)(checkedIndex(i, rows_), checkedIndex(j, cols_));
}

void SmallSparseMatrix::markWords(int j, int count) {
  for (const int stop = j + count; j < stop;) {
    // Splits the run at word boundaries: j = 60 and count = 10 mark 4 bits in word 0, then 6 in
    // word 1. It is at least 1, which keeps the shift below 64.
    const int inThisWord = std::min(stop - j, wordBits - j % wordBits);
    markWord(j / wordBits, ~Word{0} >> (wordBits - inThisWord) << j % wordBits);
    j += inThisWord;
  }
}

SmallSparseMatrix& SmallSparseMatrix::operator+=(const SmallSparseMatrix& other) {
  if (other.rows_ != rows_ || other.cols_ != cols_) {
    throw ErrProgrammingError("The element matrices differ in shape");
  }
  if (other.empty_) return *this;
  for (std::size_t k = 0; k < values_.size(); ++k) values_[k] += other.values_[k];
  for (std::size_t k = 0; k < marks_.size(); ++k) marks_[k] |= other.marks_[k];
  empty_ = false;
  return *this;
}

std::ostream& operator<<(std::ostream& os, const SmallSparseMatrix& m) {
  for (int i = 0; i < m.rows(); ++i) {
    os << '\n';
    for (int j = 0; j < m.cols(); ++j) os << ' ' << m(i, j);
  }
  return os;
}

}  // namespace zem
