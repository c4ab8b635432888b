/*
 * Checks shapes first, then hands matrix products and solving to BLAS and LAPACK, which get raw
 * pointers and cannot tell whether the sizes fit them. Entries lie column after column, so the row
 * count serves as the leading dimension. Empty matrices are dealt with before those calls, because
 * the libraries demand a leading dimension of at least 1. Solving and inverting overwrite the
 * matrix, so a caller that still needs it must keep a copy.
 */
#include "common/values/smallmatrix.h"

#include <algorithm>
#include <ostream>
#include <utility>

#include <boost/container/small_vector.hpp>

#include "common/runtime/zemerror.h"
#include "common/values/blas.h"

namespace zem {
namespace {

/// LAPACK's pivots and work space: on the stack unless the matrix is large.
template <class T>
using Scratch = boost::container::small_vector<T, 64>;

// The default for `where` is evaluated at the call, so the error points to the operation that was
// misused, not to this helper.
void requireShape(const SmallMatrix& m, int rows, int cols,
                  std::source_location where = std::source_location::current()) {
  if (m.rows() == rows && m.cols() == cols) return;
  throw ErrProgrammingError(concat("Expected a ", rows, " by ", cols, " SmallMatrix, not ",
                                   m.rows(), " by ", m.cols(), "."),
                            where);
}

/// y = m x, for a y that starts as zero.
void multiply(const SmallMatrix& m, const double* x, double* y) {
  // With no rows or no columns the product is the zero that y already holds.
  if (m.entries().empty()) return;
  const int rows = m.rows(), cols = m.cols();
  dgemv_("n", &rows, &cols, &blas::one, m.entries().data(), &rows, x, &blas::unitStride,
         &blas::zero, y, &blas::unitStride, 1);
}

}  // namespace

double& SmallMatrix::at(int i, int j) {
  return (*this)(checkedIndex(i, nrows_), checkedIndex(j, ncols_));
}

void SmallMatrix::resize(int rows, int cols) {
  // Comes before the new counts are stored, so that a negative size throws while shape and entries
  // still agree.
  data_.resize(checkedSize(rows) * checkedSize(cols));
  nrows_ = rows;
  ncols_ = cols;
}

SmallMatrix& SmallMatrix::operator+=(const SmallMatrix& other) {
  requireShape(other, nrows_, ncols_);
  data_ += other.data_;
  return *this;
}

SmallMatrix& SmallMatrix::operator-=(const SmallMatrix& other) {
  requireShape(other, nrows_, ncols_);
  data_ -= other.data_;
  return *this;
}

SmallMatrix& SmallMatrix::operator*=(double factor) {
  data_ *= factor;
  return *this;
}

void SmallMatrix::transpose() {
  requireShape(*this, nrows_, nrows_);
  for (int i = 1; i < nrows_; ++i) {
    for (int j = 0; j < i; ++j) std::swap((*this)(i, j), (*this)(j, i));
  }
}

int SmallMatrix::solve(SmallMatrix& rhs) {
  const int n = nrows_;
  requireShape(*this, n, n);
  requireShape(rhs, n, rhs.ncols_);
  if (&rhs == this) throw ErrProgrammingError("A SmallMatrix cannot be its own right-hand side.");
  // Nothing to solve for, and this matrix keeps its entries instead of becoming LU factors.
  if (rhs.data_.empty()) return 0;

  Scratch<int> pivots(n);
  int info = 0;
  dgesv_(&n, &rhs.ncols_, data_.data(), &n, pivots.data(), rhs.data_.data(), &n, &info);
  return info;
}

int SmallMatrix::symmetric_invert() {
  const int n = nrows_;
  requireShape(*this, n, n);
  if (n == 0) return 0;

  Scratch<int> pivots(n);
  Scratch<double> work(n);
  int info = 0;
  // "U" makes LAPACK read and write the upper triangle alone. The pivots and the factors must
  // reach dsytri_ unchanged; `work` is merely reused, and n elements are what dsytri_ needs.
  dsytrf_("U", &n, data_.data(), &n, pivots.data(), work.data(), &n, &info, 1);
  if (info != 0) {
    throw ErrProgrammingError(
        concat("Return code ", info, " attempting to factor ", n, " by ", n, " SmallMatrix."));
  }
  dsytri_("U", &n, data_.data(), &n, pivots.data(), work.data(), &info, 1);
  if (info != 0) return info;

  // The inverse is in the upper triangle only, so mirror it below the diagonal.
  for (int j = 1; j < n; ++j) {
    for (int i = 0; i < j; ++i) (*this)(j, i) = (*this)(i, j);
  }
  return 0;
}

// `a += b` is an lvalue, so without the move the result would be copied out of the parameter.
SmallMatrix operator+(SmallMatrix a, const SmallMatrix& b) { return std::move(a += b); }
SmallMatrix operator-(SmallMatrix a, const SmallMatrix& b) { return std::move(a -= b); }
SmallMatrix operator*(SmallMatrix m, double factor) { return std::move(m *= factor); }

SmallMatrix operator*(const SmallMatrix& a, const SmallMatrix& b) {
  const int rows = a.rows(), inner = a.cols(), cols = b.cols();
  requireShape(b, inner, cols);
  SmallMatrix product(rows, cols);
  // A zero dimension leaves the product at zero, and &a(0, 0) would have no element to refer to.
  if (std::min({rows, inner, cols}) > 0) {
    dgemm_("n", "n", &rows, &cols, &inner, &blas::one, &a(0, 0), &rows, &b(0, 0), &inner,
           &blas::zero, &product(0, 0), &rows, 1, 1);
  }
  return product;
}

DoubleVec operator*(const SmallMatrix& m, const DoubleVec& v) {
  requireShape(m, m.rows(), blas::count(v.size()));
  DoubleVec product(m.rows());
  multiply(m, v.data(), product.data());
  return product;
}

Coord3D operator*(const SmallMatrix& m, const Coord3D& p) {
  requireShape(m, 3, 3);
  Coord3D product;
  multiply(m, p.data(), product.data());
  return product;
}

DoubleVec operator+(const SmallMatrix& m, const DoubleVec& v) { return m.entries() + v; }
DoubleVec operator+(const DoubleVec& v, const SmallMatrix& m) { return m + v; }

std::ostream& operator<<(std::ostream& os, const SmallMatrix& m) {
  for (int i = 0; i < m.rows(); ++i) {
    os << std::endl;
    for (int j = 0; j < m.cols(); ++j) os << ' ' << m(i, j);
  }
  return os;
}

}  // namespace zem
