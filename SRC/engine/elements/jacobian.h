// The derivative of the map from master space to the lab, at one point of one element.
#pragma once

#include <span>

#include "common/values/matrix3.h"

namespace zem {

/// A plain value: compute it once for a point, or once for an element whose map is affine.
class Jacobian {
public:
  /// From the lab position of each mapping node and the master gradient of its function.
  Jacobian(int dimension, std::span<const Coord3D> mapNodes, std::span<const Coord3D> masterderivs);

  /// Entry (i, k) is dx_i/dξ_k. The columns beyond the element's dimension are zero.
  const Matrix3& matrix() const { return matrix_; }

  /// Lab measure per master measure: a length, an area, or a signed volume.
  double determinant() const;

  /// Entry (k, i) is dξ_k/dx_i; not finite if the determinant is zero. For a line or a surface it
  /// is the pseudo-inverse, which ignores what is normal to the element. The lab gradient of a
  /// function is `masterderiv * inverse`.
  Matrix3 inverse() const;

  /// Of a surface: the unit vector along the cross product of its two tangents.
  Coord3D normal() const;

private:
  Coord3D areaVector() const { return cross(matrix_.column(0), matrix_.column(1)); }

  Matrix3 matrix_;
  int dimension_;
};

}  // namespace zem
