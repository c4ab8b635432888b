// Colours, and the distances between them.
#pragma once

#include <array>
#include <cmath>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

namespace zem {

/// Red, green and blue; or hue (in degrees), saturation and value.
using ColorTriple = std::array<double, 3>;

/// A grey has hue 0 and saturation 0.
ColorTriple rgb_to_hsv(double red, double green, double blue);
/// A saturated colour whose hue lies outside [0, 420) is black.
ColorTriple hsv_to_rgb(double hue, double saturation, double value);

/// Red, green, blue and alpha, nominally from 0 to 1; opaque black by default.
///
/// A colour keeps its hue, saturation and value from when they were last computed or given, until
/// its red, green or blue changes. Reading them may fill that cache, so a colour is read by one
/// thread at a time, unless its cache was filled before the threads started.
class CColor {
public:
  CColor() = default;
  CColor(double red, double green, double blue) : rgb_{red, green, blue} {}
  /// Copies the cache too.
  CColor(const CColor&) = default;
  virtual ~CColor() = default;
  /// Takes the other's red, green and blue, but keeps its own alpha, and forgets its cache.
  CColor& operator=(const CColor& other) {
    setChannels(other.rgb_);
    return *this;
  }

  // The getters are virtual, as a colour's interface has them, but every kind of colour answers
  // them alike, from its channels and its cache; being final, they cost no lookup in a loop over
  // voxels.

  const ColorTriple& rgb() const { return rgb_; }
  virtual double getRed() const final { return rgb_[0]; }
  virtual double getGreen() const final { return rgb_[1]; }
  virtual double getBlue() const final { return rgb_[2]; }
  virtual double getAlpha() const final { return alpha_; }
  virtual double getGray() const final { return (getRed() + getGreen() + getBlue()) / 3; }

  /// Hue, saturation and value from the cache, which is filled first if need be.
  virtual ColorTriple hsv() const final;
  virtual double getHue() const final { return hsv()[0]; }
  virtual double getSaturation() const final { return hsv()[1]; }
  virtual double getValue() const final { return hsv()[2]; }

  void setRed(double red) { setChannels({red, rgb_[1], rgb_[2]}); }
  void setGreen(double green) { setChannels({rgb_[0], green, rgb_[2]}); }
  void setBlue(double blue) { setChannels({rgb_[0], rgb_[1], blue}); }
  void setAlpha(double alpha) { alpha_ = alpha; }

  /// Moves that fraction of the way to white.
  void fade(double fraction);
  /// Scales red, green and blue. A factor above 1 takes none of them beyond 1.
  void dim(double factor);

  /// Whether none of red, green and blue is further than `tolerance` from the other's.
  bool compare(const CColor& other, double tolerance) const;
  /// Such as #ff8000. A channel outside [0, 1] is named as the nearer end.
  std::string name() const;

  /// Writes CColor(red, green, blue, alpha).
  virtual void print(std::ostream& os) const;
  /// The same red, green, blue and alpha, with nothing cached.
  virtual std::unique_ptr<CColor> clone() const;

  /// By red, green, blue and alpha.
  friend bool operator==(const CColor& a, const CColor& b) {
    return a.rgb_ == b.rgb_ && a.alpha_ == b.alpha_;
  }
  /// Descending by red, then green, then blue. The groups made from an image come in this order.
  friend bool operator<(const CColor& a, const CColor& b) { return a.rgb_ > b.rgb_; }

protected:
  /// Caches the hue, saturation and value that the channels were made from, as they were given.
  CColor(const ColorTriple& rgb, const ColorTriple& hsv) : rgb_(rgb), hsv_(hsv) {}

  void setChannels(const ColorTriple& rgb, std::optional<ColorTriple> hsv = {}) {
    rgb_ = rgb;
    hsv_ = hsv;
  }

private:
  ColorTriple rgb_{};
  double alpha_ = 1;
  mutable std::optional<ColorTriple> hsv_;  // of rgb_, once known
};

class CGrayColor : public CColor {
public:
  explicit CGrayColor(double gray) : CColor(gray, gray, gray) {}
  void setGray(double gray) { setChannels({gray, gray, gray}); }

  /// Writes CGrayColor(gray).
  void print(std::ostream& os) const override;
  /// Of the red channel's grey, and opaque.
  std::unique_ptr<CColor> clone() const override;
};

/// A colour that tells the hue, saturation and value it was given, even those that its channels do
/// not show (such as the hue of a grey), until its channels change.
class CHSVColor : public CColor {
public:
  CHSVColor(double hue, double saturation, double value)
      : CColor(hsv_to_rgb(hue, saturation, value), {hue, saturation, value}) {}

  /// Each setter takes the other two components from the channels, not from the cache.
  void setHue(double hue) { setComponent(0, hue); }
  void setSaturation(double saturation) { setComponent(1, saturation); }
  void setValue(double value) { setComponent(2, value); }

  /// Writes CHSVColor(hue, saturation, value).
  void print(std::ostream& os) const override;
  /// Of the same hue, saturation and value, and opaque.
  std::unique_ptr<CColor> clone() const override;

private:
  void setComponent(int which, double x);
};

/// By the colour's own print().
std::ostream& operator<<(std::ostream& os, const CColor& color);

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
