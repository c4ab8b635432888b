/*
 * Builds the rotation matrix as a sum of three terms; a quarter turn about (0, 0, 1) takes (1, 0,
 * 0) to (0, 1, 0).
 */
#include "common/values/matrix3.h"

#include "common/values/geometry.h"

namespace zem {

Matrix3 rotateAboutAxis(double angle, const Coord3D& axis) {
  double sine, cosine;
  sincos(angle, sine, cosine);
  const double x = axis[0], y = axis[1], z = axis[2];
  const Matrix3 crossWithAxis({0, -z, y}, {z, 0, -x}, {-y, x, 0});
  return cosine * Matrix3::identity() + sine * crossWithAxis + (1 - cosine) * outer(axis, axis);
}

}  // namespace zem
