/*
 * Finds box corners, prints boxes and planes, and computes triangle areas and sine-cosine pairs.
 */
#include "common/values/geometry.h"

#include <ostream>

#include "common/runtime/zemerror.h"

namespace zem {

template <class T, int N>
Vec<T, N> CRectangularPrism_<T, N>::operator[](int corner) const requires(N == 3) {
  // Corners i and i + 4 are diagonally opposite. For the box from (0, 0, 0) to (1, 2, 3), corner 5
  // is (0, 2, 3).
  constexpr bool isUpper[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                  {1, 1, 1}, {0, 1, 1}, {0, 0, 1}, {1, 0, 1}};
  checkedIndex(corner, ncorners());
  return Point::generate([&](int i) { return isUpper[corner][i] ? upper_[i] : lower_[i]; });
}

template <class T, int N>
std::ostream& operator<<(std::ostream& os, const CRectangularPrism_<T, N>& box) {
  return os << (std::integral<T> ? "I" : "") << (N == 3 ? "CRectangularPrism(" : "CRectangle(")
            << box.lowerleftback() << ", " << box.upperrightfront() << ')';
}

// The template bodies above are visible in this source file alone, so a box of another element
// type needs its own instantiation here.
template class CRectangularPrism_<double>;
template class CRectangularPrism_<int>;
template std::ostream& operator<<(std::ostream&, const CRectangularPrism&);
template std::ostream& operator<<(std::ostream&, const ICRectangularPrism&);
template std::ostream& operator<<(std::ostream&, const CRectangle&);
template std::ostream& operator<<(std::ostream&, const ICRectangle&);

std::ostream& operator<<(std::ostream& os, const COrientedPlane& plane) {
  return os << "COrientedPlane(" << plane.getNormal() << ", " << plane.getOffset() << ')';
}

double triangleArea(const Coord3D& a, const Coord3D& b, const Coord3D& c) {
  const double ab = norm2(a - b), ca = norm2(c - a), bc = norm2(b - c);
  const double t = ab - bc + ca;
  // The root's argument is 16 times the squared area; abs catches a flat triangle that rounds
  // below zero. Sides 3, 4, 5 with the right angle at a give t = 0, then 24 * 0.25 = 6.
  return std::sqrt(std::abs(4 * ab * ca - t * t)) * 0.25;
}

void sincos(double x, double& sine, double& cosine) {
  // For x = π/2, t is 1 and scale 0.5, so the sine is 1 and the cosine 0.
  const double t = std::tan(x / 2);  // NaN, like both results, if x is not finite
  const double scale = 1 / (1 + t * t);
  sine = (t + t) * scale;
  cosine = (1 - t * t) * scale;
}

}  // namespace zem
