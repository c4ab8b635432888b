// Dense matrices of any shape, over BLAS and LAPACK. For 3 x 3 work in loops, see matrix3.h.
#pragma once

#include <cstddef>
#include <iosfwd>

#include "common/values/coord.h"
#include "common/values/doublevec.h"

namespace zem {

/// A negative size, or a shape that does not suit the operation, throws ErrProgrammingError and
/// changes nothing.
class SmallMatrix {
public:
  SmallMatrix() = default;
  /// All zero.
  SmallMatrix(int rows, int cols) { resize(rows, cols); }
  explicit SmallMatrix(int n) : SmallMatrix(n, n) {}

  int rows() const { return nrows_; }
  int cols() const { return ncols_; }
  /// Column after column.
  const DoubleVec& entries() const { return data_; }

  /// Not checked.
  double& operator()(int i, int j) { return data_[offset(i, j)]; }
  const double& operator()(int i, int j) const { return data_[offset(i, j)]; }
  /// Throws ErrBadIndex outside the matrix.
  double& at(int i, int j);

  /// Entries keep their places in entries(), not their (i, j). New ones are zero.
  void resize(int rows, int cols);
  /// Zeroes the entries and keeps the shape.
  void clear() { zero(data_); }

  SmallMatrix& operator+=(const SmallMatrix& other);
  SmallMatrix& operator-=(const SmallMatrix& other);
  SmallMatrix& operator*=(double factor);

  /// In place; for square matrices.
  void transpose();

  /// Replaces `rhs`, which must be another matrix, by the X of this * X = rhs, and this matrix by
  /// its LU factors. Returns 0, or the number of a pivot that is exactly zero, in which case `rhs`
  /// is unchanged.
  [[nodiscard]] int solve(SmallMatrix& rhs);

  /// Replaces a symmetric matrix, given by its upper triangle, by its inverse. Throws
  /// ErrProgrammingError if it cannot be factored. Returns 0, or LAPACK's reason why the factors
  /// cannot be inverted.
  [[nodiscard]] int symmetric_invert();

private:
  std::ptrdiff_t offset(int i, int j) const { return i + std::ptrdiff_t{j} * nrows_; }

  int nrows_ = 0, ncols_ = 0;
  DoubleVec data_;
};

SmallMatrix operator+(SmallMatrix a, const SmallMatrix& b);
SmallMatrix operator-(SmallMatrix a, const SmallMatrix& b);
SmallMatrix operator*(SmallMatrix m, double factor);
SmallMatrix operator*(const SmallMatrix& a, const SmallMatrix& b);
DoubleVec operator*(const SmallMatrix& m, const DoubleVec& v);
Coord3D operator*(const SmallMatrix& m, const Coord3D& p);

/// The matrix's entries() plus the vector.
DoubleVec operator+(const SmallMatrix& m, const DoubleVec& v);
DoubleVec operator+(const DoubleVec& v, const SmallMatrix& m);

/// Each row after a line break, each entry after a blank.
std::ostream& operator<<(std::ostream& os, const SmallMatrix& m);

}  // namespace zem
