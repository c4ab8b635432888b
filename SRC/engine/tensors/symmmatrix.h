// Symmetric matrices of any size, and the output value that is one of size 3. For 3 x 3 work in
// loops, see symtensor.h.
#pragma once

#include <iosfwd>
#include <span>

#include <boost/container/small_vector.hpp>

#include "common/values/smallmatrix.h"
#include "engine/tensors/outputval.h"
#include "engine/tensors/symtensor.h"

namespace zem {

class COrientation;

/// (i, j) and (j, i) are one entry. A negative size, or a size that does not suit the operation,
/// throws ErrProgrammingError and changes nothing.
class SymmMatrix {
public:
  /// All zero.
  explicit SymmMatrix(int n) { resize(n); }
  explicit SymmMatrix(const SymTensor& t) : n_(3), data_(t.values().begin(), t.values().end()) {}
  virtual ~SymmMatrix() = default;

  int size() const { return n_; }
  /// To another size, all entries become zero.
  void resize(int n);
  /// Sets every entry to x.
  void clear(double x = 0);

  /// Not checked.
  double& operator()(int i, int j) { return data_[offset(i, j)]; }
  double operator()(int i, int j) const { return data_[offset(i, j)]; }
  /// Throws ErrBadIndex outside the matrix.
  double& at(int i, int j);

  /// For size 3.
  SymTensor tensor() const;
  /// For size 3: R S Rᵀ, with R the orientation's rotation.
  SymmMatrix transform(const COrientation& orientation) const;

  SymmMatrix& operator+=(const SymmMatrix& other);
  SymmMatrix& operator-=(const SymmMatrix& other);
  SymmMatrix& operator*=(double factor);
  SymmMatrix& operator/=(double divisor) { return *this *= 1 / divisor; }
  /// A matrix equals itself even if it holds a NaN.
  bool operator==(const SymmMatrix& other) const { return this == &other || data_ == other.data_; }

protected:
  std::span<double> entries() { return {data_.data(), data_.size()}; }

private:
  // The diagonal, then the lower triangle backwards: for size 3 that is the Voigt order.
  std::size_t offset(std::size_t i, std::size_t j) const {
    const auto [column, row] = std::minmax(i, j);
    return i == j ? i : data_.size() - 1 - (row * (row - 1) / 2 + column);
  }

  int n_ = 0;
  boost::container::small_vector<double, 6> data_;
};

SymmMatrix operator*(SymmMatrix m, double factor);
SymmMatrix operator*(double factor, SymmMatrix m);
SymmMatrix operator/(SymmMatrix m, double divisor);
SmallMatrix operator*(const SymmMatrix& a, const SymmMatrix& b);
DoubleVec operator*(const SymmMatrix& m, const DoubleVec& v);

/// The upper triangle, row by row. Leaves the stream in scientific notation.
std::ostream& operator<<(std::ostream& os, const SymmMatrix& m);

/// A SymTensor as an output value, which Python may also use as a matrix.
// Its six entries fit the small vector's own storage, so copying one, as a move does, cannot throw.
// NOLINTNEXTLINE(bugprone-exception-escape)
class SymmMatrix3 final : public OutputVal, public SymmMatrix {
public:
  explicit SymmMatrix3(const SymTensor& t = {}) : SymmMatrix(t) {}
  SymmMatrix3(double xx, double yy, double zz, double yz, double xz, double xy)
      : SymmMatrix3(SymTensor(xx, yy, zz, yz, xz, xy)) {}
  explicit SymmMatrix3(const SymmMatrix& m) : SymmMatrix3(m.tensor()) {}

  using OutputVal::operator+=;
  using OutputVal::operator-=;
  using OutputVal::operator*=;

  double trace() const { return tensor().trace(); }
  double determinant() const { return tensor().determinant(); }
  double secondInvariant() const { return tensor().secondInvariant(); }
  double deviator() const { return tensor().deviator(); }
  double contract(const SymmMatrix3& other) const { return tensor().contract(other.tensor()); }
  /// Each solves the cubic anew: for all three, ask tensor().eigenvalues().
  double maxEigenvalue() const { return tensor().eigenvalues().max; }
  double midEigenvalue() const { return tensor().eigenvalues().mid; }
  double minEigenvalue() const { return tensor().eigenvalues().min; }

  using OutputVal::values;
  std::span<double> values() override { return entries(); }
  Components components() const override { return Components::symTensor(); }
  double magnitude() const override { return tensor().magnitude(); }
  void print(std::ostream& os) const override { os << static_cast<const SymmMatrix&>(*this); }
  std::string_view classname() const override { return "SymmMatrix3"; }
  std::string_view modulename() const override { return "radare.SWIG.engine.symmmatrix"; }
};

inline Coord3D operator*(const SymmMatrix3& m, const Coord3D& v) { return m.tensor() * v; }
inline Coord3D operator*(const Coord3D& v, const SymmMatrix3& m) { return m * v; }
std::ostream& operator<<(std::ostream& os, const SymmMatrix3& m);

inline OutputValue newSymTensorOutputValue() { return OutputValue(Components::symTensor()); }

}  // namespace zem
