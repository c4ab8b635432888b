/*
 * Implements symmetric matrices that store each mirrored pair of entries once. Sums and scaling
 * run directly over the packed entries, but products unpack their operands into full matrices
 * first, as the product of two symmetric matrices need not be symmetric. The 3 x 3 operations go
 * through tensor(), which rejects other sizes.
 */
#include "engine/tensors/symmmatrix.h"

#include <algorithm>
#include <iomanip>
#include <ostream>

#include "common/runtime/zemerror.h"
#include "common/values/corientation.h"

namespace zem {
namespace {

SmallMatrix inFull(const SymmMatrix& m) {
  SmallMatrix full(m.size());
  for (int j = 0; j < m.size(); ++j) {
    for (int i = 0; i < m.size(); ++i) full(i, j) = m(i, j);
  }
  return full;
}

}  // namespace

void SymmMatrix::resize(int n) {
  if (n == n_) return;
  // The size is checked before anything changes, and n_ is set last to stay in step with the data.
  // Size 3 needs 3 * 4 / 2 = 6 entries.
  const std::size_t rows = checkedSize(n);
  data_.assign(rows * (rows + 1) / 2, 0.0);
  n_ = n;
}

void SymmMatrix::clear(double x) { std::ranges::fill(entries(), x); }

double& SymmMatrix::at(int i, int j) { return (*this)(checkedIndex(i, n_), checkedIndex(j, n_)); }

SymTensor SymmMatrix::tensor() const {
  if (n_ != 3) throw ErrProgrammingError("Illegal SymmMatrix3 initialization");
  return {data_[0], data_[1], data_[2], data_[3], data_[4], data_[5]};
}

SymmMatrix SymmMatrix::transform(const COrientation& orientation) const {
  return SymmMatrix(tensor().transform(orientation.rotation()));
}

SymmMatrix& SymmMatrix::operator+=(const SymmMatrix& other) {
  if (other.n_ != n_) throw ErrProgrammingError("The symmetric matrices differ in size");
  for (std::size_t i = 0; i < data_.size(); ++i) data_[i] += other.data_[i];
  return *this;
}

SymmMatrix& SymmMatrix::operator-=(const SymmMatrix& other) { return *this += other * -1; }

SymmMatrix& SymmMatrix::operator*=(double factor) {
  for (double& entry : data_) entry *= factor;
  return *this;
}

SymmMatrix operator*(SymmMatrix m, double factor) { return m *= factor; }
SymmMatrix operator*(double factor, SymmMatrix m) { return m *= factor; }
SymmMatrix operator/(SymmMatrix m, double divisor) { return m /= divisor; }
SmallMatrix operator*(const SymmMatrix& a, const SymmMatrix& b) { return inFull(a) * inFull(b); }
DoubleVec operator*(const SymmMatrix& m, const DoubleVec& v) { return inFull(m) * v; }

std::ostream& operator<<(std::ostream& os, const SymmMatrix& m) {
  os << std::scientific << "[ ";
  for (int i = 0; i < m.size(); ++i) {
    if (i > 0) os << "; ";
    // Starts at the diagonal, so size 3 prints 3, 2 and then 1 numbers. The width lasts for one
    // number only and is set each time.
    for (int j = i; j < m.size(); ++j) os << std::setw(13) << m(i, j) << ' ';
  }
  return os << ']';
}

// Without this overload, printing would be ambiguous between the two base classes.
std::ostream& operator<<(std::ostream& os, const SymmMatrix3& m) {
  m.print(os);
  return os;
}

}  // namespace zem
