// The planes that cut parts of a picture away.
#pragma once

#include <iosfwd>
#include <memory>

#include "common/values/direction.h"

namespace zem {

/// The points p with normal·p = offset.
class ClippingPlane {
public:
  /// The plane x = 0, disabled.
  ClippingPlane() : ClippingPlane(CUnitVectorDirection(1, 0, 0), 0) { disable(); }
  /// An enabled plane, with a copy of the direction.
  ClippingPlane(const CDirection& normal, double offset)
      : normal_(normal.clone()), offset_(offset) {}

  /// Lives at least until the plane is assigned to or destroyed.
  const CDirection& normal() const { return *normal_; }
  double offset() const { return offset_; }

  /// Whether it takes part in clipping.
  bool enabled() const { return enabled_; }
  void enable() { enabled_ = true; }
  void disable() { enabled_ = false; }

  /// Whether the kept side and the cut side are exchanged.
  bool flipped() const { return flipped_; }
  void flip() { flipped_ = true; }
  void unflip() { flipped_ = false; }

  /// The normals must be identical(), not just equal.
  bool operator==(const ClippingPlane& other) const;
  /// Enabled planes first, then flipped ones, then by offset, then by normal.
  bool operator<(const ClippingPlane& other) const;

private:
  std::shared_ptr<const CDirection> normal_;  // never changes, so copies of the plane share it
  double offset_;
  bool enabled_ = true, flipped_ = false;
};

std::ostream& operator<<(std::ostream& os, const ClippingPlane& plane);

}  // namespace zem
