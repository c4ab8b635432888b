// Colours, and the distances between them.
#pragma once

#include <array>
#include <cmath>
#include <iosfwd>
#include <string>

namespace zem {

/// Red, green and blue; or hue (in degrees), saturation and value.
using ColorTriple = std::array<double, 3>;

/// A grey has hue 0 and saturation 0.
ColorTriple rgb_to_hsv(double red, double green, double blue);
/// A saturated colour whose hue lies outside [0, 420) is black.
ColorTriple hsv_to_rgb(double hue, double saturation, double value);

/// Red, green, blue and alpha, nominally from 0 to 1; opaque black by default.
class CColor {
public:
  constexpr CColor() = default;
  constexpr CColor(double red, double green, double blue) : rgb_{red, green, blue} {}
  constexpr CColor(const CColor&) = default;
  /// Takes the other's red, green and blue, but keeps its own alpha.
  constexpr CColor& operator=(const CColor& other) {
    rgb_ = other.rgb_;
    return *this;
  }

  constexpr const ColorTriple& rgb() const { return rgb_; }
  constexpr double getRed() const { return rgb_[0]; }
  constexpr double getGreen() const { return rgb_[1]; }
  constexpr double getBlue() const { return rgb_[2]; }
  constexpr double getAlpha() const { return alpha_; }
  constexpr double getGray() const { return (getRed() + getGreen() + getBlue()) / 3; }

  /// Computed on each call: take all three at once where more than one is needed.
  ColorTriple hsv() const { return rgb_to_hsv(getRed(), getGreen(), getBlue()); }
  double getHue() const { return hsv()[0]; }
  double getSaturation() const { return hsv()[1]; }
  double getValue() const { return hsv()[2]; }

  constexpr void setRed(double red) { rgb_[0] = red; }
  constexpr void setGreen(double green) { rgb_[1] = green; }
  constexpr void setBlue(double blue) { rgb_[2] = blue; }
  constexpr void setAlpha(double alpha) { alpha_ = alpha; }

  /// Moves that fraction of the way to white.
  void fade(double fraction);
  /// Scales red, green and blue. A factor above 1 takes none of them beyond 1.
  void dim(double factor);

  /// Whether none of red, green and blue is further than `tolerance` from the other's.
  bool compare(const CColor& other, double tolerance) const;
  /// Such as #ff8000. A channel outside [0, 1] is named as the nearer end.
  std::string name() const;

  friend constexpr bool operator==(const CColor&, const CColor&) = default;
  /// Descending by red, then green, then blue. The groups made from an image come in this order.
  friend constexpr bool operator<(const CColor& a, const CColor& b) { return a.rgb_ > b.rgb_; }

protected:
  constexpr explicit CColor(const ColorTriple& rgb) : rgb_(rgb) {}

private:
  ColorTriple rgb_{};
  double alpha_ = 1;
};

class CGrayColor : public CColor {
public:
  constexpr explicit CGrayColor(double gray) : CColor(gray, gray, gray) {}
  constexpr void setGray(double gray) { *this = CGrayColor(gray); }
};

/// A colour that tells the hue, saturation and value it was given, for as long as they describe
/// it. Seen as a CColor it has those of its channels, so that a grey has no hue.
class CHSVColor : public CColor {
public:
  CHSVColor(double hue, double saturation, double value)
      : CColor(hsv_to_rgb(hue, saturation, value)), given_{hue, saturation, value} {}

  ColorTriple hsv() const;
  double getHue() const { return hsv()[0]; }
  double getSaturation() const { return hsv()[1]; }
  double getValue() const { return hsv()[2]; }

  /// Each setter takes the other two components from the channels.
  void setHue(double hue) { setComponent(0, hue); }
  void setSaturation(double saturation) { setComponent(1, saturation); }
  void setValue(double value) { setComponent(2, value); }

private:
  void setComponent(int which, double x);

  ColorTriple given_;
};

std::ostream& operator<<(std::ostream& os, const CColor& color);
std::ostream& operator<<(std::ostream& os, const CGrayColor& color);
std::ostream& operator<<(std::ostream& os, const CHSVColor& color);

/// The mean of the differences in red, green and blue.
inline double L1dist(const CColor& a, const CColor& b) {
  const auto difference = [&](int i) { return std::abs(a.rgb()[i] - b.rgb()[i]); };
  return (difference(0) + difference(1) + difference(2)) / 3;
}

/// The sum of the squared differences in red, green and blue.
inline double L2dist2(const CColor& a, const CColor& b) {
  const auto difference = [&](int i) { return a.rgb()[i] - b.rgb()[i]; };
  const double red = difference(0), green = difference(1), blue = difference(2);
  return red * red + green * green + blue * blue;
}

}  // namespace zem
