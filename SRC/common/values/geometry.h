// Axis-aligned boxes, oriented planes and small geometric functions.
#pragma once

#include <iosfwd>
#include <limits>

#include "common/values/coord.h"

namespace zem {

/// An axis-aligned box. One of ints is a block of voxels: lower <= v < upper on each axis.
template <class T, int N = 3>
class CRectangularPrism_ {
public:
  using Point = Vec<T, N>;

  /// The empty box, turned inside out so that it becomes the first thing it swallows.
  constexpr CRectangularPrism_()
      : lower_(Point::generate([](int) { return std::numeric_limits<T>::max(); })),
        upper_(-lower_) {}
  /// From any two opposite corners.
  constexpr CRectangularPrism_(const Point& a, const Point& b) : lower_(a), upper_(a) {
    swallow(b);
  }

  /// Grows to hold the point. A NaN component changes nothing.
  constexpr void swallow(const Point& p) { grow(p, p); }
  /// Grows to hold the other box, which may be empty.
  constexpr void swallowPrism(const CRectangularPrism_& other) { grow(other.lower_, other.upper_); }

  /// Scales about the centre, so that each side is 1 + f times as long.
  constexpr void expand(double f) requires std::floating_point<T> {
    const Point middle = center(), half = (upper_ - lower_) * 0.5 * (1 + f);
    lower_ = middle - half;
    upper_ = middle + half;
  }

  constexpr const Point& lowerleftback() const { return lower_; }
  constexpr const Point& upperrightfront() const { return upper_; }
  constexpr T xmin() const { return lower_[0]; }
  constexpr T xmax() const { return upper_[0]; }
  constexpr T ymin() const { return lower_[1]; }
  constexpr T ymax() const { return upper_[1]; }
  constexpr T zmin() const requires(N == 3) { return lower_[2]; }
  constexpr T zmax() const requires(N == 3) { return upper_[2]; }

  /// Whether it has swallowed nothing yet.
  constexpr bool empty() const { return upper_[0] < lower_[0]; }
  /// The lengths of the sides; zero for the empty box.
  constexpr Point extent() const { return empty() ? Point() : upper_ - lower_; }
  constexpr T width() const { return extent()[0]; }
  constexpr T height() const { return extent()[1]; }
  constexpr T depth() const requires(N == 3) { return extent()[2]; }
  constexpr T volume() const requires(N == 3) { return width() * height() * depth(); }
  constexpr Vec<double, N> center() const { return Vec<double, N>(lower_ + upper_) * 0.5; }

  static constexpr int ncorners() { return 1 << N; }
  /// Corners 0 to 3 go counter-clockwise round the bottom from the lower corner, and 4 to 7 round
  /// the top from the upper corner. Any other index throws ErrBadIndex.
  Point operator[](int corner) const requires(N == 3);

  friend constexpr bool operator==(const CRectangularPrism_&, const CRectangularPrism_&) = default;

private:
  constexpr void grow(const Point& lower, const Point& upper) {
    for (int i = 0; i < N; ++i) {
      lower_[i] = std::min(lower_[i], lower[i]);
      upper_[i] = std::max(upper_[i], upper[i]);
    }
  }

  Point lower_, upper_;
};

using CRectangularPrism = CRectangularPrism_<double>;
using ICRectangularPrism = CRectangularPrism_<int>;
using CRectangle = CRectangularPrism_<double, 2>;
using ICRectangle = CRectangularPrism_<int, 2>;

/// Writes CRectangularPrism((0, 0, 0), (1, 2, 3)).
template <class T, int N>
std::ostream& operator<<(std::ostream& os, const CRectangularPrism_<T, N>& box);

/// The points p with normal·p = offset. The inner side is normal·p <= offset.
class COrientedPlane {
public:
  constexpr COrientedPlane() = default;
  constexpr COrientedPlane(const Coord3D& normal, double offset)
      : normal_(normal), offset_(offset) {}

  constexpr const Coord3D& getNormal() const { return normal_; }
  constexpr double getOffset() const { return offset_; }
  /// The same plane, facing the other way.
  constexpr COrientedPlane reversed() const { return {-normal_, -offset_}; }
  /// Positive on the outer side, in units of the normal's length.
  constexpr double distance(const Coord3D& p) const { return dot(normal_, p) - offset_; }

private:
  Coord3D normal_;
  double offset_ = 0;
};

std::ostream& operator<<(std::ostream& os, const COrientedPlane& plane);

/// From the squared sides: never negative or NaN, but a flat triangle may get an area of about 1e-8
/// of its longest side squared.
double triangleArea(const Coord3D& a, const Coord3D& b, const Coord3D& c);

/// The sine and cosine of x, from one tangent of the half angle.
void sincos(double x, double& sine, double& cosine);

}  // namespace zem
