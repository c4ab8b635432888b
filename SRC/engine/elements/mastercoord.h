// Positions in the master (reference) space of an element.
#pragma once

#include <iosfwd>

#include "common/values/coord.h"

namespace zem {

class MasterCoord;
class ShapeFunction;

/// Anything at which shape functions can be evaluated.
class MasterPosition {
public:
  virtual ~MasterPosition() = default;

  virtual MasterCoord mastercoord() const = 0;

  /// The value of function n here, and its derivative along master direction j. Unless the point
  /// overrides them to read a table, each call evaluates the whole family: a loop over the nodes
  /// should call ShapeFunction::evaluate once instead.
  virtual double shapefunction(const ShapeFunction& functions, int n) const;
  virtual double mdshapefunction(const ShapeFunction& functions, int n, int j) const;

  virtual void print(std::ostream& os) const = 0;
};

std::ostream& operator<<(std::ostream& os, const MasterPosition& position);

/// A plain point of master space. The coordinates that a shape does not span are 0.
class MasterCoord final : public MasterPosition {
public:
  MasterCoord() = default;
  MasterCoord(double x, double y, double z) : x_(x, y, z) {}
  explicit MasterCoord(const Coord3D& x) : x_(x) {}

  /// Not checked.
  double operator[](int axis) const { return x_[axis]; }
  const Coord3D& components() const { return x_; }

  MasterCoord mastercoord() const override { return *this; }
  /// Writes MasterCoord(1, 0, 0).
  void print(std::ostream& os) const override;

  MasterCoord operator+(const MasterCoord& other) const { return MasterCoord(x_ + other.x_); }
  MasterCoord operator-(const MasterCoord& other) const { return MasterCoord(x_ - other.x_); }
  MasterCoord operator*(double factor) const { return MasterCoord(x_ * factor); }
  friend MasterCoord operator*(double factor, const MasterCoord& p) { return p * factor; }
  /// Multiplies by the reciprocal.
  MasterCoord operator/(double divisor) const { return *this * (1 / divisor); }

private:
  Coord3D x_;
};

inline MasterCoord masterCoord1D(double x) { return {x, 0, 0}; }
inline MasterCoord masterCoord2D(double x, double y) { return {x, y, 0}; }

/// Writes (1, 0, 0).
std::ostream& operator<<(std::ostream& os, const MasterCoord& p);
/// Reads two coordinates, as in (0.5, 2), and keeps the third. Wrong punctuation sets badbit.
std::istream& operator>>(std::istream& is, MasterCoord& p);

}  // namespace zem
