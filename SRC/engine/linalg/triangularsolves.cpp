// The triangular solves of a sparse matrix.
#include <algorithm>

#include "common/runtime/zemerror.h"
#include "engine/linalg/sparsemat.h"

namespace zem {
namespace {

/// Checks that a sweep over the first n rows stays inside A and inside an x of that length.
void checkSweep(const SparseMat& A, std::ptrdiff_t n, std::ptrdiff_t length) {
  if (n > A.nrows()) throw ErrProgrammingError("SparseMatRowConstIterator row index out of range");
  bool fits = n <= length;
  if (A.ncols() > length) {
    for (int i = 0; fits && i < n; ++i) {
      fits = std::ranges::all_of(A.row(i), [=](const auto& e) { return e.column < length; });
    }
  }
  if (!fits) {
    throw ErrProgrammingError(concat("Incompatible sizes in a triangular solve! [", A.nrows(), 'x',
                                     A.ncols(), "] * [", length, "] = [", n, ']'));
  }
}

/// A row of a triangular matrix, taken apart.
struct SplitRow {
  double diagonal;
  SparseRow rest;
};

enum class Triangle { lower, upper };

SplitRow splitRow(const SparseMat& A, int i, Triangle triangle, const char* zeroDivisor) {
  const SparseRow row = A.row(i);
  if (row.empty()) throw ErrSetupError(zeroDivisor);
  const bool lower = triangle == Triangle::lower;
  const auto [column, diagonal] = lower ? row.back() : row.front();
  if (column != i || diagonal == 0) throw ErrSetupError(zeroDivisor);
  return {diagonal, row.subspan(lower ? 0 : 1, row.size() - 1)};
}

/// For a sweep from the last row to the first, which the processor does not foresee at all.
void prefetchEarlierRows(SparseRow row) {
  for (std::ptrdiff_t k = 0; k < std::ssize(row); k += 4) {
    prefetch(row.data(), k - 2 * prefetchDistance);
  }
}

/// The step of a transposed solve: x[i] becomes final, and leaves the equations that remain.
void eliminate(int i, const SplitRow& row, DoubleVec& x) {
  x[i] /= row.diagonal;
  addScaledRow(-x[i], row.rest, x.data());
}

}  // namespace

void SparseMat::solve_lower_triangle(const DoubleVec& b, DoubleVec& x) const {
  checkSweep(*this, b.size(), x.size());
  for (int i = 0; i < std::ssize(b); ++i) {
    const SparseRow entries = row(i);
    if (entries.empty() || entries.back().value == 0) {
      throw ErrSetupError("Zero divisor in solve_lower_triangle");
    }
    x[i] = (b[i] - rowProduct(entries.first(entries.size() - 1), x.data())) / entries.back().value;
  }
}

void SparseMat::solve_lower_triangle_unitd(const DoubleVec& b, DoubleVec& x) const {
  checkSweep(*this, b.size(), x.size());
  for (int i = 0; i < std::ssize(b); ++i) x[i] = b[i] - rowProduct(row(i), x.data());
}

void SparseMat::solve_upper_triangle(const DoubleVec& b, DoubleVec& x) const {
  checkSweep(*this, b.size(), x.size());
  for (int i = std::ssize(b) - 1; i >= 0; --i) {
    const auto [diagonal, rest] =
        splitRow(*this, i, Triangle::upper, "Zero divisor in solve_upper_triangle!");
    x[i] = (b[i] - rowProduct(rest, x.data())) / diagonal;
  }
}

void SparseMat::solve_lower_triangle_trans(const DoubleVec& b, DoubleVec& x) const {
  checkSweep(*this, b.size(), b.size());
  x = b;
  for (int i = std::ssize(x) - 1; i >= 0; --i) {
    prefetchEarlierRows(row(i));
    eliminate(i, splitRow(*this, i, Triangle::lower, "Zero divisor in solve_lower_triangle_trans!"),
              x);
  }
}

void SparseMat::solve_lower_triangle_trans_unitd(const DoubleVec& b, DoubleVec& x) const {
  const int n = std::min<std::size_t>(b.size(), nrows());
  checkSweep(*this, n, b.size());
  x = b;
  for (int i = n - 1; i >= 0; --i) {
    prefetchEarlierRows(row(i));
    eliminate(i, {1, row(i)}, x);
  }
}

void SparseMat::solve_upper_triangle_trans(const DoubleVec& b, DoubleVec& x) const {
  checkSweep(*this, b.size(), b.size());
  x = b;
  for (int i = 0; i < std::ssize(x); ++i) {
    eliminate(i, splitRow(*this, i, Triangle::upper, "Zero divisor in solve_upper_triangle_trans!"),
              x);
  }
}

}  // namespace zem
