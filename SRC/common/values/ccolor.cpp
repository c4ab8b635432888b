/*
 * Converts between RGB and HSV, and changes, compares, prints and clones colours. Changes to the
 * channels go through setChannels(), which also replaces or drops the cached HSV, so the cache
 * does not outlive the channels it belongs to. hsv() fills that cache on demand, while
 * setComponent() stores its components beside the channels made from them.
 */
#include "common/values/ccolor.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

namespace zem {

ColorTriple rgb_to_hsv(double red, double green, double blue) {
  const double value = std::max(blue, std::max(green, red));
  const double range = value - std::min(blue, std::min(green, red));
  // Black would divide by zero in the saturation, and a grey in the sector.
  if (value == 0 || range == 0) return {0, 0, value};

  // The offsets 0, 2 and 4 centre the hue on red, green or blue. (1, 0.5, 0) gives sector 0.5 and
  // hue 30; (1, 0, 0.5) gives -0.5, so hue -30, returned as 330.
  const double sector = red == value     ? (green - blue) / range
                        : green == value ? 2 + (blue - red) / range
                                         : 4 + (red - green) / range;
  const double hue = 60 * sector;
  return {hue < 0 ? hue + 360 : hue, range / value, value};
}

ColorTriple hsv_to_rgb(double hue, double saturation, double value) {
  if (saturation == 0) return {value, value, value};
  const double sector = std::floor(hue / 60), fraction = hue / 60 - sector;
  // Written as a negation so that a NaN hue also ends here, before the cast to int. Sector 6
  // passes and wraps to 0 below, so hue 390 gives the colour of hue 30.
  if (!(sector >= 0 && sector <= 6)) return {0, 0, 0};

  const double high = value, low = value * (1 - saturation);
  const double falling = value * (1 - saturation * fraction);
  const double rising = value * (1 - saturation * (1 - fraction));
  // Hue 30 at full saturation and value has sector 0 and fraction 0.5, so rising is 0.5 and the
  // result (1, 0.5, 0).
  const ColorTriple sectors[] = {{high, rising, low},  {falling, high, low}, {low, high, rising},
                                 {low, falling, high}, {rising, low, high},  {high, low, falling}};
  return sectors[static_cast<int>(sector) % 6];
}

void CColor::fade(double fraction) {
  ColorTriple faded = rgb_;
  // Shrinks the distance to 1: a channel of 0.2 faded by 0.25 becomes 1 - 0.75 * 0.8 = 0.4.
  for (double& channel : faded) channel = 1 - (1 - fraction) * (1 - channel);
  setChannels(faded);
}

void CColor::dim(double factor) {
  ColorTriple dimmed = rgb_;
  for (double& channel : dimmed) {
    channel *= factor;
    if (factor > 1 && channel > 1) channel = 1;
  }
  setChannels(dimmed);
}

bool CColor::compare(const CColor& other, double tolerance) const {
  // A difference equal to the tolerance passes, and so does a NaN one, because the test is
  // negated.
  return std::ranges::equal(rgb_, other.rgb_,
                            [=](double a, double b) { return !(std::abs(a - b) > tolerance); });
}

std::string CColor::name() const {
  const auto byte = [](double channel) {
    // 0.5 becomes 128, or 80 in hex; 1 would become 256, which no byte holds, hence the cap at
    // 255. NaN fails the test and gives 0.
    return static_cast<unsigned char>(channel > 0 ? std::min(channel * 256, 255.0) : 0);
  };
  char text[sizeof "#rrggbb"];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", byte(getRed()), byte(getGreen()),
                byte(getBlue()));
  return text;
}

ColorTriple CColor::hsv() const {
  if (!hsv_) hsv_ = rgb_to_hsv(getRed(), getGreen(), getBlue());
  return *hsv_;
}

void CColor::print(std::ostream& os) const {
  os << "CColor(" << getRed() << ", " << getGreen() << ", " << getBlue() << ", " << getAlpha()
     << ')';
}

std::unique_ptr<CColor> CColor::clone() const {
  auto copy = std::make_unique<CColor>(getRed(), getGreen(), getBlue());
  copy->setAlpha(getAlpha());
  return copy;
}

void CGrayColor::print(std::ostream& os) const { os << "CGrayColor(" << getGray() << ')'; }

std::unique_ptr<CColor> CGrayColor::clone() const { return std::make_unique<CGrayColor>(getRed()); }

void CHSVColor::setComponent(int which, double x) {
  // The channels of a grey show no hue, so CHSVColor(120, 0, 0.5) turns red, not green, after
  // setSaturation(1).
  ColorTriple components = rgb_to_hsv(getRed(), getGreen(), getBlue());
  components[which] = x;
  setChannels(hsv_to_rgb(components[0], components[1], components[2]), components);
}

void CHSVColor::print(std::ostream& os) const {
  os << "CHSVColor(" << getHue() << ", " << getSaturation() << ", " << getValue() << ')';
}

std::unique_ptr<CColor> CHSVColor::clone() const {
  return std::make_unique<CHSVColor>(getHue(), getSaturation(), getValue());
}

std::ostream& operator<<(std::ostream& os, const CColor& color) {
  color.print(os);
  return os;
}

}  // namespace zem
