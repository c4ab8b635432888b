// The waves that the test sources and forces are made of.
#pragma once

#include <cmath>
#include <numbers>

#include "common/values/coord.h"

namespace zem::testwaves {

using std::numbers::pi;
inline constexpr double pi2 = pi * pi;

/// A place and a time, with the sines and cosines of its coordinates that the tables use.
struct Here {
  Here(const Coord3D& p, double t)
      : x(p[0]),
        y(p[1]),
        z(p[2]),
        t(t),
        Sx(std::sin(2 * pi * x)),
        Cx(std::cos(2 * pi * x)),
        Sy(std::sin(3 * pi * y)),
        Cy(std::cos(3 * pi * y)),
        Sz(std::sin(4 * pi * z)),
        Cz(std::cos(4 * pi * z)),
        S3x(std::sin(3 * pi * x)),
        C3x(std::cos(3 * pi * x)),
        S2y(std::sin(2 * pi * y)),
        C2y(std::cos(2 * pi * y)) {}

  double x, y, z, t;
  double Sx, Cx, Sy, Cy, Sz, Cz, S3x, C3x, S2y, C2y;
};

/// sin(a π x) sin(b π y) sin(c π z).
inline double sines(const Coord3D& p, double a, double b, double c) {
  return std::sin(a * pi * p[0]) * std::sin(b * pi * p[1]) * std::sin(c * pi * p[2]);
}

}  // namespace zem::testwaves
