// Points and vectors: physical ones of doubles, voxel indices and counts of ints.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <compare>
#include <concepts>
#include <iosfwd>
#include <limits>

namespace zem {

/// Whether a and b differ by more than rounding. NaN differs from nothing.
inline bool differ(double a, double b) {
  return std::abs(a - b) >
         std::max(std::abs(a), std::abs(b)) * std::numeric_limits<double>::epsilon();
}

/// A point or vector of N components, all zero by default. Ordered by x, then y, then z.
template <class T, int N>
class Vec {
public:
  using Scalar = T;
  static const Vec origin;

  constexpr Vec() = default;
  constexpr Vec(T x, T y) requires(N == 2) : c_{x, y} {}
  constexpr Vec(T x, T y, T z) requires(N == 3) : c_{x, y, z} {}
  /// The lattice point as a point of doubles.
  template <std::integral I>
  constexpr explicit Vec(const Vec<I, N>& p) requires std::floating_point<T> {
    for (int i = 0; i < N; ++i) c_[i] = p[i];
  }

  /// Not checked.
  constexpr T& operator[](int axis) { return c_[axis]; }
  constexpr const T& operator[](int axis) const { return c_[axis]; }
  constexpr T* data() { return c_.data(); }
  constexpr const T* data() const { return c_.data(); }
  constexpr auto begin() const { return c_.begin(); }
  constexpr auto end() const { return c_.end(); }

  constexpr Vec& operator+=(const Vec& p) { return *this = *this + p; }
  constexpr Vec& operator-=(const Vec& p) { return *this = *this - p; }
  constexpr Vec& operator*=(T factor) { return *this = *this * factor; }
  constexpr Vec& operator/=(T divisor) { return *this = *this / divisor; }
  template <std::integral I>
  constexpr Vec& operator+=(const Vec<I, N>& p) requires std::floating_point<T> {
    return *this += Vec(p);
  }
  template <std::integral I>
  constexpr Vec& operator-=(const Vec<I, N>& p) requires std::floating_point<T> {
    return *this -= Vec(p);
  }

  /// The vector whose component i is f(i).
  template <class F>
  static constexpr Vec generate(F f) {
    if constexpr (N == 2) {
      return {f(0), f(1)};
    } else {
      return {f(0), f(1), f(2)};
    }
  }

  friend constexpr Vec operator+(const Vec& a, const Vec& b) {
    return generate([&](int i) { return a[i] + b[i]; });
  }
  friend constexpr Vec operator-(const Vec& a, const Vec& b) {
    return generate([&](int i) { return a[i] - b[i]; });
  }
  friend constexpr Vec operator-(const Vec& a) {
    return generate([&](int i) { return -a[i]; });
  }
  friend constexpr Vec operator*(const Vec& a, T factor) {
    return generate([&](int i) { return a[i] * factor; });
  }
  friend constexpr Vec operator*(T factor, const Vec& a) { return a * factor; }
  friend constexpr Vec operator/(const Vec& a, T divisor) {
    return generate([&](int i) { return a[i] / divisor; });
  }
  friend constexpr bool operator==(const Vec& a, const Vec& b) {
    for (int i = 0; i < N; ++i) {
      if (a[i] != b[i]) return false;
    }
    return true;
  }
  friend constexpr auto operator<=>(const Vec&, const Vec&) = default;

  /// Whether some component differs from the other point's by more than rounding.
  bool differFrom(const Vec& other) const requires std::floating_point<T> {
    return !std::ranges::equal(c_, other.c_, [](T a, T b) { return !differ(a, b); });
  }

  /// The nearest lattice point, with halves rounded away from zero.
  Vec<int, N> roundComponents() const requires std::floating_point<T> {
    return Vec<int, N>::generate([&](int i) { return static_cast<int>(std::lround(c_[i])); });
  }

private:
  std::array<T, N> c_{};
};

template <class T, int N>
inline constexpr Vec<T, N> Vec<T, N>::origin{};

using Coord3D = Vec<double, 3>;
using ICoord3D = Vec<int, 3>;
using Coord2D = Vec<double, 2>;
using ICoord2D = Vec<int, 2>;

/// Writes (1, 2.5, -3).
template <class T, int N>
std::ostream& operator<<(std::ostream& os, const Vec<T, N>& p);

template <class T>
constexpr T dot(const Vec<T, 3>& a, const Vec<T, 3>& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

template <class T>
constexpr Vec<T, 3> cross(const Vec<T, 3>& a, const Vec<T, 3>& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

/// The squared length.
template <class T>
constexpr T norm2(const Vec<T, 3>& a) {
  return dot(a, a);
}

inline double norm(const Coord3D& a) { return std::sqrt(norm2(a)); }

/// Component by component, as from voxel units to physical ones.
constexpr Coord3D componentProduct(const Coord3D& a, const Coord3D& b) {
  return {a[0] * b[0], a[1] * b[1], a[2] * b[2]};
}

constexpr Coord3D componentQuotient(const Coord3D& a, const Coord3D& b) {
  return {a[0] / b[0], a[1] / b[1], a[2] / b[2]};
}

inline bool isFinite(const Coord3D& p) {
  return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

/// The unit vector along axis 0, 1 or 2.
const Coord3D& axisVector(unsigned axis);

/// Something that lies at a point, such as an integration point of an element.
class Position {
public:
  virtual ~Position() = default;
  virtual Coord3D position() const = 0;
};

enum class TurnDirection { LEFT, RIGHT, STRAIGHT, UTURN, UNDEFINED };

/// Which way the path a, b, c turns at b. A step of no length goes straight.
TurnDirection turnDirection(const ICoord2D& a, const ICoord2D& b, const ICoord2D& c);

std::ostream& operator<<(std::ostream& os, TurnDirection turn);

}  // namespace zem
