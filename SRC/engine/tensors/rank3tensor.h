// Third-rank tensors that are symmetric in their last two indices, such as piezoelectric moduli.
#pragma once

#include <array>
#include <iosfwd>

#include "engine/tensors/cijkl.h"

namespace zem {

/// d(i, j, k) = d(i, k, j): one symmetric block for each first index. All zero by default.
class Rank3Tensor {
public:
  constexpr Rank3Tensor() = default;
  /// d(i, i, i) = d, and all else zero.
  static constexpr Rank3Tensor diagonal(double d) {
    Rank3Tensor t;
    for (int i = 0; i < 3; ++i) t(i, i, i) = d;
    return t;
  }

  static constexpr int size() { return 3; }

  /// Not checked.
  constexpr double& operator()(int i, int j, int k) { return blocks_[i](j, k); }
  constexpr double operator()(int i, int j, int k) const { return blocks_[i](j, k); }
  /// The entries d(i, j, k) for this i, whose Voigt numbers stand for (j, k).
  constexpr const SymTensor& block(int i) const { return blocks_[i]; }
  /// Throws ErrBadIndex outside the tensor.
  double& at(int i, int j, int k);

  constexpr Rank3Tensor& operator+=(const Rank3Tensor& other) {
    for (int i = 0; i < 3; ++i) blocks_[i] += other.blocks_[i];
    return *this;
  }
  constexpr Rank3Tensor& operator-=(const Rank3Tensor& other) {
    for (int i = 0; i < 3; ++i) blocks_[i] -= other.blocks_[i];
    return *this;
  }
  constexpr Rank3Tensor& operator*=(double factor) {
    for (SymTensor& b : blocks_) b *= factor;
    return *this;
  }
  constexpr Rank3Tensor& operator/=(double divisor) { return *this *= 1 / divisor; }

  friend constexpr Rank3Tensor operator*(Rank3Tensor d, double factor) { return d *= factor; }
  friend constexpr Rank3Tensor operator*(double factor, Rank3Tensor d) { return d *= factor; }
  friend constexpr Rank3Tensor operator/(Rank3Tensor d, double divisor) { return d /= divisor; }
  friend constexpr bool operator==(const Rank3Tensor&, const Rank3Tensor&) = default;

  /// Turned by r in each index: Σ r(a, l) r(i, k) r(j, c) d(l, k, c).
  Rank3Tensor transform(const Matrix3& r) const;

  /// The contraction over the first index, Σ v[i] d(i, j, k): the strain d·E of a field E.
  friend constexpr SymTensor operator*(const Rank3Tensor& d, const Coord3D& v) {
    return d.blocks_[0] * v[0] + d.blocks_[1] * v[1] + d.blocks_[2] * v[2];
  }

private:
  std::array<SymTensor, 3> blocks_{};
};

/// Σ_l c(l, i, j, k) v[l].
Rank3Tensor operator*(const Cijkl& c, const Coord3D& v);
/// The stress moduli e of strain moduli d: e(i, j, k) = Σ over all nine (l, m) of d(i, l, m)
/// c(l, m, j, k).
Rank3Tensor operator*(const Cijkl& c, const Rank3Tensor& d);

/// Block after block, in rows of three, in scientific notation, which the stream keeps.
std::ostream& operator<<(std::ostream& os, const Rank3Tensor& d);

}  // namespace zem
