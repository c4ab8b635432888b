#include "engine/elements/jacobian.h"

namespace zem {

Jacobian::Jacobian(int dimension, std::span<const Coord3D> mapNodes,
                   std::span<const Coord3D> masterderivs)
    : dimension_(dimension) {
  // The derivatives add up to zero, so positions may count from the first node. That keeps the
  // digits of a small element that lies far from the origin.
  for (std::size_t n = 1; n < masterderivs.size(); ++n) {
    matrix_ += outer(mapNodes[n] - mapNodes[0], masterderivs[n]);
  }
}

double Jacobian::determinant() const {
  switch (dimension_) {
    case 1: return norm(matrix_.column(0));
    case 2: return norm(areaVector());
    default: return matrix_.determinant();
  }
}

// The rows are the dual basis of the tangents, within the space that the tangents span.
Matrix3 Jacobian::inverse() const {
  const Coord3D t0 = matrix_.column(0), t1 = matrix_.column(1);
  switch (dimension_) {
    case 1: return {t0 / norm2(t0), {}, {}};
    case 2: {
      const Coord3D n = areaVector() / norm2(areaVector());
      return {cross(t1, n), cross(n, t0), {}};
    }
    default: return matrix_.inverse();
  }
}

Coord3D Jacobian::normal() const { return areaVector() / norm(areaVector()); }

}  // namespace zem
