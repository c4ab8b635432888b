// 3 x 3 matrices as plain values: rotations, Jacobians, gradients.
#pragma once

#include <array>

#include "common/values/coord.h"

namespace zem {

/// All zero by default. No index is checked.
class Matrix3 {
public:
  constexpr Matrix3() = default;
  constexpr Matrix3(const Coord3D& row0, const Coord3D& row1, const Coord3D& row2)
      : rows_{row0, row1, row2} {}
  static constexpr Matrix3 identity() { return {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}; }

  constexpr double& operator()(int i, int j) { return rows_[i][j]; }
  constexpr double operator()(int i, int j) const { return rows_[i][j]; }
  constexpr Coord3D& row(int i) { return rows_[i]; }
  constexpr const Coord3D& row(int i) const { return rows_[i]; }
  constexpr Coord3D column(int j) const { return {rows_[0][j], rows_[1][j], rows_[2][j]}; }

  constexpr double trace() const { return rows_[0][0] + rows_[1][1] + rows_[2][2]; }
  constexpr double determinant() const { return dot(row(0), cross(row(1), row(2))); }
  constexpr Matrix3 transposed() const { return {column(0), column(1), column(2)}; }
  /// Not finite if the determinant is zero.
  constexpr Matrix3 inverse() const {
    const Matrix3 cofactors(cross(row(1), row(2)), cross(row(2), row(0)), cross(row(0), row(1)));
    return cofactors.transposed() * (1 / determinant());
  }

  constexpr Matrix3& operator+=(const Matrix3& m) { return *this = *this + m; }
  constexpr Matrix3& operator-=(const Matrix3& m) { return *this = *this - m; }
  constexpr Matrix3& operator*=(double factor) { return *this = *this * factor; }

  friend constexpr Matrix3 operator+(const Matrix3& a, const Matrix3& b) {
    return {a.row(0) + b.row(0), a.row(1) + b.row(1), a.row(2) + b.row(2)};
  }
  friend constexpr Matrix3 operator-(const Matrix3& a, const Matrix3& b) {
    return {a.row(0) - b.row(0), a.row(1) - b.row(1), a.row(2) - b.row(2)};
  }
  friend constexpr Matrix3 operator*(const Matrix3& m, double factor) {
    return {m.row(0) * factor, m.row(1) * factor, m.row(2) * factor};
  }
  friend constexpr Matrix3 operator*(double factor, const Matrix3& m) { return m * factor; }
  friend constexpr Coord3D operator*(const Matrix3& m, const Coord3D& v) {
    return {dot(m.row(0), v), dot(m.row(1), v), dot(m.row(2), v)};
  }
  /// The row vector times the matrix, which is m.transposed() * v.
  friend constexpr Coord3D operator*(const Coord3D& v, const Matrix3& m) {
    return v[0] * m.row(0) + v[1] * m.row(1) + v[2] * m.row(2);
  }
  friend constexpr Matrix3 operator*(const Matrix3& a, const Matrix3& b) {
    return {a.row(0) * b, a.row(1) * b, a.row(2) * b};
  }
  friend constexpr bool operator==(const Matrix3&, const Matrix3&) = default;

private:
  std::array<Coord3D, 3> rows_{};
};

/// The matrix whose entry (i, j) is a[i] b[j].
constexpr Matrix3 outer(const Coord3D& a, const Coord3D& b) {
  return {a[0] * b, a[1] * b, a[2] * b};
}

/// Turns vectors by `angle` radians, counter-clockwise as seen from the tip of the unit vector
/// `axis`.
Matrix3 rotateAboutAxis(double angle, const Coord3D& axis);

}  // namespace zem
