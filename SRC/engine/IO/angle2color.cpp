/*
 * Turns the angles or axis of an orientation into three colour channels, by scaling each quantity
 * linearly from its expected range. The HSV maps go through fromHSV(), which takes the hue in
 * degrees.
 */
#include "engine/IO/angle2color.h"

#include <cmath>
#include <numbers>

namespace zem {
namespace {

constexpr double pi = std::numbers::pi;

/// An angle of [-π, π] as a fraction of [0, 1].
double fromHalfTurns(double angle) { return angle / (2 * pi) + 0.5; }

CColor fromHSV(double hue, double saturation, double value) {
  const auto [red, green, blue] = hsv_to_rgb(hue, saturation, value);
  return {red, green, blue};
}

}  // namespace

CColor Bunge2RGB::operator()(const COrientation& orientation) const {
  const COrientBunge angles = orientation.bunge();
  return {fromHalfTurns(angles.phi1()), angles.theta() / pi, fromHalfTurns(angles.phi2())};
}

CColor Euler2RGB::operator()(const COrientation& orientation) const {
  const COrientABG angles = orientation.abg();
  return {angles.alpha() / pi, fromHalfTurns(angles.beta()), fromHalfTurns(angles.gamma())};
}

CColor Euler2HSV::operator()(const COrientation& orientation) const {
  const COrientABG angles = orientation.abg();
  // Half a turn of alpha spans the whole hue circle: π/2 gives 180 degrees.
  return fromHSV(angles.alpha() * 360 / pi, fromHalfTurns(angles.beta()),
                 fromHalfTurns(angles.gamma()));
}

CColor Axis2HSV::operator()(const COrientation& orientation) const {
  const COrientAxis axis = orientation.axis();
  const double length = std::hypot(axis.x(), axis.y(), axis.z());
  // Also avoids dividing by zero.
  const double z = length > 0 ? axis.z() / length : 1;  // the zero axis stands for z
  // atan2 gives [-π, π], which the shift turns into 0 to 360 degrees: an axis along +x has hue
  // 180.
  return fromHSV((std::atan2(axis.y(), axis.x()) + pi) * 180 / pi, (axis.angle() + pi) / (2 * pi),
                 (z + 1) / 2);
}

}  // namespace zem
