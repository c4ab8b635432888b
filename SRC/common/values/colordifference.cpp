/*
 * Decides whether two colours lie within a tolerance, by RGB channel, by grey mean or by HSV. The
 * limits are inclusive, and each test has the form difference <= limit, which a NaN difference
 * fails. Printing through the base class reaches the concrete kind's print().
 */
#include "common/values/colordifference.h"

#include <algorithm>
#include <cmath>
#include <ostream>

namespace zem {

std::ostream& operator<<(std::ostream& os, const ColorDifference& difference) {
  difference.print(os);
  return os;
}

bool DeltaRGB::contains(const CColor& a, const CColor& b) const {
  return std::abs(a.getRed() - b.getRed()) <= red_ &&
         std::abs(a.getGreen() - b.getGreen()) <= green_ &&
         std::abs(a.getBlue() - b.getBlue()) <= blue_;
}

std::unique_ptr<ColorDifference> DeltaRGB::clone() const {
  return std::make_unique<DeltaRGB>(*this);
}

void DeltaRGB::print(std::ostream& os) const {
  os << "DeltaRGB(" << red_ << ", " << green_ << ", " << blue_ << ')';
}

bool DeltaGray::contains(const CColor& a, const CColor& b) const {
  // Only the means count: pure red and pure blue both have grey 1/3, so they match even at
  // tolerance 0.
  return std::abs(a.getGray() - b.getGray()) <= gray_;
}

std::unique_ptr<ColorDifference> DeltaGray::clone() const {
  return std::make_unique<DeltaGray>(*this);
}

void DeltaGray::print(std::ostream& os) const { os << "DeltaGray(" << gray_ << ')'; }

bool DeltaHSV::contains(const CColor& a, const CColor& b) const {
  // hsv() may fill the caches of both colours, although they are const here.
  const auto [hueA, saturationA, valueA] = a.hsv();
  const auto [hueB, saturationB, valueB] = b.hsv();
  const double arc = std::abs(hueA - hueB);
  // Hues 350 and 10 are 340 apart one way and 20 the other, so a hue tolerance of 20 accepts them.
  return std::min(arc, 360 - arc) <= hue_ && std::abs(saturationA - saturationB) <= saturation_ &&
         std::abs(valueA - valueB) <= value_;
}

std::unique_ptr<ColorDifference> DeltaHSV::clone() const {
  return std::make_unique<DeltaHSV>(*this);
}

void DeltaHSV::print(std::ostream& os) const {
  os << "DeltaHSV(" << hue_ << ", " << saturation_ << ", " << value_ << ')';
}

}  // namespace zem
