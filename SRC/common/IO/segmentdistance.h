// The closest approach of a line to a segment.
#pragma once

#include <optional>

#include "common/values/coord.h"

namespace zem {

struct SegLineApproach {
  double dist2;  ///< the squared distance
  double t;      ///< at a + t (b - a)
};

/// For the segment from a to b and the line through p along the unit vector u; nothing if they come
/// closest beyond an end of the segment. A parallel segment has t = 0.
inline std::optional<SegLineApproach> findSegLineDistance(const Coord3D& a, const Coord3D& b,
                                                          const Coord3D& p, const Coord3D& u) {
  const Coord3D d = b - a, w = a - p;
  const double du = dot(d, u), determinant = du * du - norm2(d);
  if (determinant == 0) return SegLineApproach{norm2(cross(b - p, u)), 0};
  const double t = (dot(d, w) - du * dot(u, w)) / determinant;
  if (!(0 <= t && t <= 1)) return {};
  const double s = (dot(d, w) * du - dot(u, w) * norm2(d)) / determinant;
  return SegLineApproach{norm2(w + t * d - s * u), t};
}

}  // namespace zem
