/*
 * Compares, orders and prints clipping planes.
 */
#include "common/values/clip.h"

#include <ostream>
#include <tuple>

#include "common/runtime/printing.h"

namespace zem {

bool ClippingPlane::operator==(const ClippingPlane& other) const {
  // Offsets are compared exactly, without a tolerance for rounding.
  return offset_ == other.offset_ && normal().identical(other.normal()) &&
         enabled_ == other.enabled_ && flipped_ == other.flipped_;
}

bool ClippingPlane::operator<(const ClippingPlane& other) const {
  const auto key = [](const ClippingPlane& plane) {
    // false sorts before true, so the flags are negated to bring enabled and flipped planes first.
    // The offset decides only between planes whose flags agree, and the normal only between equal
    // offsets.
    return std::tuple(!plane.enabled(), !plane.flipped(), plane.offset(), plane.normal().coord());
  };
  return key(*this) < key(other);
}

std::ostream& operator<<(std::ostream& os, const ClippingPlane& plane) {
  return os << concat("ClippingPlane(normal=", plane.normal(), ", offset=", plane.offset(),
                      ", enabled=", plane.enabled(), ')');
}

}  // namespace zem
