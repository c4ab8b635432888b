#include "engine/tensors/symtensor.h"

#include <numbers>
#include <ostream>
#include <utility>

namespace zem {

EigenValues::EigenValues(double a, double b, double c) : max(a), mid(b), min(c) {
  if (max < mid) std::swap(max, mid);
  if (mid < min) std::swap(mid, min);
  if (max < mid) std::swap(max, mid);
}

std::ostream& operator<<(std::ostream& os, const EigenValues& values) {
  return os << values.max << ' ' << values.mid << ' ' << values.min;
}

double SymTensor::secondInvariant() const {
  const auto [xx, yy, zz, yz, xz, xy] = c_;
  return xx * yy + xx * zz + yy * zz - xy * xy - xz * xz - yz * yz;
}

SymTensor SymTensor::deviatoricPart() const {
  // From differences, so that a large pressure leaves no rounding behind.
  const auto [xx, yy, zz, yz, xz, xy] = c_;
  const double a = xx - yy, b = yy - zz, c = zz - xx;
  return {(a - c) / 3, (b - a) / 3, (c - b) / 3, yz, xz, xy};
}

EigenValues SymTensor::eigenvalues() const {
  const double mean = trace() / 3;
  const SymTensor deviatoric = deviatoricPart();
  const double scale = deviatoric.magnitude() / std::sqrt(6.0);
  if (scale == 0) return {mean, mean, mean};

  // The eigenvalues of d are 2 cos((θ + 2πk) / 3), where cos θ = det d / 2. Where two of them meet,
  // the arc cosine would lose half the digits, so θ is also given its sine: that is, but for a
  // factor, the size of the part of d² that is no combination of d and the identity.
  const SymTensor d = deviatoric * (1 / scale);
  const double cosine = d.determinant() / 2;
  const SymTensor rest = SymTensor(d.matrix() * d.matrix()) - cosine * d - 2 * identity();
  const double theta = std::atan2(rest.magnitude() / std::sqrt(6.0), cosine);
  const auto root = [&](int k) {
    return mean + 2 * scale * std::cos((theta + 2 * std::numbers::pi * k) / 3);
  };
  return {root(0), root(-1), root(1)};
}

}  // namespace zem
