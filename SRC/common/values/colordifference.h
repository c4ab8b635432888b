// Tolerances that say whether two colours count as the same.
#pragma once

#include <iosfwd>
#include <memory>

#include "common/values/ccolor.h"

namespace zem {

class ColorDifference {
public:
  virtual ~ColorDifference() = default;

  /// Whether the colours differ by no more than this. Alpha takes no part; NaN is outside.
  virtual bool contains(const CColor& a, const CColor& b) const = 0;
  virtual std::unique_ptr<ColorDifference> clone() const = 0;
  virtual void print(std::ostream& os) const = 0;
};

std::ostream& operator<<(std::ostream& os, const ColorDifference& difference);

class DeltaRGB final : public ColorDifference {
public:
  DeltaRGB(double red, double green, double blue) : red_(red), green_(green), blue_(blue) {}

  bool contains(const CColor& a, const CColor& b) const override;
  std::unique_ptr<ColorDifference> clone() const override;
  void print(std::ostream& os) const override;

private:
  double red_, green_, blue_;
};

class DeltaGray final : public ColorDifference {
public:
  explicit DeltaGray(double gray) : gray_(gray) {}

  bool contains(const CColor& a, const CColor& b) const override;
  std::unique_ptr<ColorDifference> clone() const override;
  void print(std::ostream& os) const override;

private:
  double gray_;
};

/// Hues are compared in degrees, the short way round the circle.
class DeltaHSV final : public ColorDifference {
public:
  DeltaHSV(double hue, double saturation, double value)
      : hue_(hue), saturation_(saturation), value_(value) {}

  bool contains(const CColor& a, const CColor& b) const override;
  std::unique_ptr<ColorDifference> clone() const override;
  void print(std::ostream& os) const override;

private:
  double hue_, saturation_, value_;
};

}  // namespace zem
