// Symmetric 3 x 3 tensors as plain values: stresses, strains, conductivities.
#pragma once

#include <array>
#include <cmath>
#include <iosfwd>

#include "common/values/matrix3.h"
#include "engine/tensors/components.h"

namespace zem {

/// Three numbers in descending order.
struct EigenValues {
  /// In any order.
  EigenValues(double a, double b, double c);

  double max, mid, min;
};

std::ostream& operator<<(std::ostream& os, const EigenValues& values);

/// All zero by default. No index is checked.
class SymTensor {
public:
  constexpr SymTensor() = default;
  constexpr SymTensor(double xx, double yy, double zz, double yz, double xz, double xy)
      : c_{xx, yy, zz, yz, xz, xy} {}
  /// The symmetric part, (m + mᵀ) / 2.
  constexpr explicit SymTensor(const Matrix3& m) {
    for (int v = 0; v < 6; ++v) c_[v] = (m(rowset[v], colset[v]) + m(colset[v], rowset[v])) / 2;
  }
  static constexpr SymTensor identity() { return {1, 1, 1, 0, 0, 0}; }

  /// By Voigt number. The shear entries are the tensor's own, not doubled.
  constexpr double& operator[](int v) { return c_[v]; }
  constexpr double operator[](int v) const { return c_[v]; }
  constexpr double& operator()(int i, int j) { return c_[voigt(i, j)]; }
  constexpr double operator()(int i, int j) const { return c_[voigt(i, j)]; }
  constexpr const std::array<double, 6>& values() const { return c_; }
  constexpr Matrix3 matrix() const {
    return {{c_[0], c_[5], c_[4]}, {c_[5], c_[1], c_[3]}, {c_[4], c_[3], c_[2]}};
  }

  constexpr SymTensor& operator+=(const SymTensor& other) {
    for (int v = 0; v < 6; ++v) c_[v] += other[v];
    return *this;
  }
  constexpr SymTensor& operator-=(const SymTensor& other) { return *this += other * -1; }
  constexpr SymTensor& operator*=(double factor) {
    for (double& entry : c_) entry *= factor;
    return *this;
  }

  friend constexpr SymTensor operator+(SymTensor a, const SymTensor& b) { return a += b; }
  friend constexpr SymTensor operator-(SymTensor a, const SymTensor& b) { return a -= b; }
  friend constexpr SymTensor operator*(SymTensor a, double factor) { return a *= factor; }
  friend constexpr SymTensor operator*(double factor, SymTensor a) { return a *= factor; }
  friend constexpr Coord3D operator*(const SymTensor& a, const Coord3D& v) {
    return a.matrix() * v;
  }
  friend constexpr bool operator==(const SymTensor&, const SymTensor&) = default;

  constexpr double trace() const { return c_[0] + c_[1] + c_[2]; }
  constexpr double determinant() const { return matrix().determinant(); }
  double secondInvariant() const;
  /// The sum of the products of all nine pairs of entries.
  constexpr double contract(const SymTensor& b) const {
    return c_[0] * b[0] + c_[1] * b[1] + c_[2] * b[2] +
           2 * (c_[3] * b[3] + c_[4] * b[4] + c_[5] * b[5]);
  }
  double magnitude() const { return std::sqrt(contract(*this)); }
  /// The magnitude of the traceless part; exactly 0 for a multiple of the identity.
  double deviator() const { return deviatoricPart().magnitude(); }
  /// In closed form, and good to rounding even where two of them meet.
  EigenValues eigenvalues() const;

  /// r S rᵀ.
  constexpr SymTensor transform(const Matrix3& r) const {
    return SymTensor(r * matrix() * r.transposed());
  }

private:
  SymTensor deviatoricPart() const;

  std::array<double, 6> c_{};
};

}  // namespace zem
