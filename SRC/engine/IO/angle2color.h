// Colour maps of crystal orientations, by which images show them.
#pragma once

#include <memory>

#include "common/values/ccolor.h"
#include "common/values/corientation.h"

namespace zem {

/// Gives each orientation an opaque colour. The channels are not clamped: angles outside the ranges
/// that the maps assume give channels outside [0, 1].
class Angle2Color {
public:
  virtual ~Angle2Color() = default;
  virtual std::unique_ptr<Angle2Color> clone() const = 0;
  virtual CColor operator()(const COrientation& orientation) const = 0;
};

/// A map without data, which clones as a new one of its kind.
template <class Map>
class Angle2ColorTemplate : public Angle2Color {
public:
  std::unique_ptr<Angle2Color> clone() const final { return std::make_unique<Map>(); }
};

/// Red, green and blue from the Bunge angles phi1, theta and phi2.
class Bunge2RGB final : public Angle2ColorTemplate<Bunge2RGB> {
public:
  CColor operator()(const COrientation& orientation) const override;
};

/// Red, green and blue from the Euler angles alpha, beta and gamma.
class Euler2RGB final : public Angle2ColorTemplate<Euler2RGB> {
public:
  CColor operator()(const COrientation& orientation) const override;
};

/// Hue, saturation and value from the Euler angles alpha, beta and gamma.
class Euler2HSV final : public Angle2ColorTemplate<Euler2HSV> {
public:
  CColor operator()(const COrientation& orientation) const override;
};

/// Hue from the direction of the axis in the xy plane, saturation from the angle, value from the
/// axis's z component.
class Axis2HSV final : public Angle2ColorTemplate<Axis2HSV> {
public:
  CColor operator()(const COrientation& orientation) const override;
};

}  // namespace zem
