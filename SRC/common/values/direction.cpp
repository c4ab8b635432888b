/*
 * Derives the properties of a direction from the unit vector that coord() returns, whichever way
 * the direction is stored. CAngleDirection overrides theta() and phi() with its stored angles, so
 * these pass through angles() unchanged. Vectors built from components or by a matrix product go
 * through normalized, which rejects the zero vector.
 */
#include "common/values/direction.h"

#include <cmath>
#include <numbers>
#include <ostream>

#include "common/runtime/zemerror.h"

namespace zem {
namespace {

using std::numbers::pi;

Coord3D normalized(const Coord3D& v) {
  const double length = norm(v);
  if (length == 0) throw ErrUserError("Direction vector has zero magnitude!");
  return v / length;
}

}  // namespace

// Relies on unit length: acos gives NaN outside [-1, 1].
double CDirection::theta() const { return std::acos(coord()[2]); }

double CDirection::phi() const {
  const Coord3D v = coord();
  const double angle = std::atan2(v[1], v[0]);
  // atan2 gives [-π, π], so the lower half is moved up: (0, -1, 0) yields 3π/2, not -π/2.
  return angle < 0 ? angle + 2 * pi : angle;
}

CUnitVectorDirection CDirection::unitVector() const { return CUnitVectorDirection(coord()); }

CAngleDirection CDirection::angles() const { return {theta(), phi()}; }

CUnitVectorDirection CDirection::matmult(const Matrix3& m) const {
  // A matrix that stretches changes the length, and the constructor from Coord3D does not
  // normalise. With diag(1, 1, 2), (0.6, 0, 0.8) becomes (0.6, 0, 1.6) and then (0.351, 0, 0.936).
  return CUnitVectorDirection(normalized(m * coord()));
}

CUnitVectorDirection operator*(const Matrix3& m, const CDirection& direction) {
  return direction.matmult(m);
}

std::ostream& operator<<(std::ostream& os, const CDirection& direction) {
  return os << direction.classname() << '(' << direction.identifier() << ')';
}

CUnitVectorDirection::CUnitVectorDirection(double x, double y, double z)
    : vector_(normalized({x, y, z})) {}

CUnitVectorDirection::CUnitVectorDirection(const DoubleVec& components) {
  if (components.size() != 3) throw ErrProgrammingError("A direction has three components.");
  vector_ = normalized({components[0], components[1], components[2]});
}

std::string CUnitVectorDirection::identifier() const {
  return concat("x=", x(), " y=", y(), " z=", z());
}

std::unique_ptr<CDirection> CUnitVectorDirection::clone() const {
  return std::make_unique<CUnitVectorDirection>(*this);
}

// Angles outside the usual range still give a point on the sphere: theta = -π/2 with phi = 0 is
// (-1, 0, 0).
Coord3D CAngleDirection::coord() const {
  const double radius = std::sin(theta_);
  return normalized({std::cos(phi_) * radius, std::sin(phi_) * radius, std::cos(theta_)});
}

std::string CAngleDirection::identifier() const {
  return concat("theta=", theta_ * 180 / pi, " phi=", phi_ * 180 / pi);
}

std::unique_ptr<CDirection> CAngleDirection::clone() const {
  return std::make_unique<CAngleDirection>(*this);
}

}  // namespace zem
