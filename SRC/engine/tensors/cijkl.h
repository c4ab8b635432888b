// The fourth-rank tensor of elastic moduli, as a plain value.
#pragma once

#include <algorithm>
#include <array>
#include <iosfwd>

#include "engine/tensors/symtensor.h"

namespace zem {

/// A symmetric 6 x 6 matrix in Voigt order, all zero by default. Its entries are the tensor's own,
/// without factors of 2.
class Cijkl {
public:
  /// c12 is the first Lamé constant, and (c11 - c12) / 2 the shear modulus.
  static Cijkl isotropic(double c11, double c12) { return cubic(c11, c12, (c11 - c12) / 2); }
  static Cijkl cubic(double c11, double c12, double c44);

  /// By Voigt numbers. Not checked.
  constexpr double& operator()(int a, int b) { return c_[offset(a, b)]; }
  constexpr double operator()(int a, int b) const { return c_[offset(a, b)]; }
  /// By tensor indices. Not checked.
  constexpr double operator()(int i, int j, int k, int l) const {
    return (*this)(voigt(i, j), voigt(k, l));
  }
  /// These throw ErrBadIndex outside the tensor.
  double& at(int a, int b);
  double& at(int i, int j, int k, int l);

  void clear() { c_ = {}; }

  /// The tensor whose contraction with a strain is component `a` of the stress.
  constexpr SymTensor row(int a) const {
    const Cijkl& c = *this;
    return {c(a, 0), c(a, 1), c(a, 2), c(a, 3), c(a, 4), c(a, 5)};
  }

  /// Turned by r in each index, as SymTensor::transform turns its two.
  Cijkl transform(const Matrix3& r) const;

  /// The stress of a strain: the contraction over all nine (k, l).
  friend constexpr SymTensor operator*(const Cijkl& c, const SymTensor& strain) {
    SymTensor stress;
    for (int a = 0; a < 6; ++a) stress[a] = c.row(a).contract(strain);
    return stress;
  }

private:
  static constexpr int offset(int a, int b) {
    return std::max(a, b) * (std::max(a, b) + 1) / 2 + std::min(a, b);
  }

  std::array<double, 21> c_{};
};

/// As a SymmMatrix is written.
std::ostream& operator<<(std::ostream& os, const Cijkl& c);

}  // namespace zem
