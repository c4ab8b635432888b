// Directions in space: a unit vector, two spherical angles or a coordinate axis.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>

#include "common/python/pythonexportable.h"
#include "common/values/doublevec.h"
#include "common/values/matrix3.h"

namespace zem {

class CAngleDirection;
class CUnitVectorDirection;

/// A point of the unit sphere. It never changes.
class CDirection : public PythonExportable<CDirection> {
public:
  std::string_view modulename() const override { return "radare.SWIG.common.direction"; }

  /// The unit vector.
  virtual Coord3D coord() const = 0;
  /// The angle from +z, in radians.
  virtual double theta() const;
  /// The angle about z, from +x towards +y, in radians.
  virtual double phi() const;
  /// The direction as it was given, for people.
  virtual std::string identifier() const = 0;
  virtual std::unique_ptr<CDirection> clone() const = 0;

  CUnitVectorDirection unitVector() const;
  CAngleDirection angles() const;
  double dot(const Coord3D& p) const { return zem::dot(coord(), p); }
  /// The direction of m * coord(). Throws ErrUserError if that is zero.
  CUnitVectorDirection matmult(const Matrix3& m) const;

  /// Whether the unit vectors differ by no more than rounding.
  bool operator==(const CDirection& other) const { return !coord().differFrom(other.coord()); }
  /// Whether they are equal and of one kind.
  bool identical(const CDirection& other) const {
    return classname() == other.classname() && *this == other;
  }
  bool operator<(const CDirection& other) const { return coord() < other.coord(); }
};

CUnitVectorDirection operator*(const Matrix3& m, const CDirection& direction);

/// Writes CAngleDirection(theta=90 phi=45).
std::ostream& operator<<(std::ostream& os, const CDirection& direction);

/// Its theta() lies in [0, π] and its phi() in [0, 2π].
class CUnitVectorDirection final : public CDirection {
public:
  /// These two normalise, and throw ErrUserError for the zero vector.
  CUnitVectorDirection(double x, double y, double z);
  explicit CUnitVectorDirection(const DoubleVec& components);
  /// This one takes the vector as it is.
  explicit CUnitVectorDirection(const Coord3D& unit) : vector_(unit) {}

  double x() const { return vector_[0]; }
  double y() const { return vector_[1]; }
  double z() const { return vector_[2]; }

  std::string_view classname() const override { return "CUnitVectorDirection"; }
  Coord3D coord() const override { return vector_; }
  std::string identifier() const override;
  std::unique_ptr<CDirection> clone() const override;

private:
  Coord3D vector_;
};

/// Keeps its angles as given, whatever their range.
class CAngleDirection final : public CDirection {
public:
  CAngleDirection(double theta, double phi) : theta_(theta), phi_(phi) {}

  std::string_view classname() const override { return "CAngleDirection"; }
  Coord3D coord() const override;
  double theta() const override { return theta_; }
  double phi() const override { return phi_; }
  /// In degrees.
  std::string identifier() const override;
  std::unique_ptr<CDirection> clone() const override;

  /// Compares the angles, not the vectors.
  bool operator==(const CAngleDirection& other) const {
    return !differ(theta_, other.theta_) && !differ(phi_, other.phi_);
  }

private:
  double theta_, phi_;
};

/// The direction of coordinate axis 0, 1 or 2.
template <int axis>
class CAxisDirection final : public CDirection {
public:
  std::string_view classname() const override {
    return std::array{"CDirectionX", "CDirectionY", "CDirectionZ"}[axis];
  }
  Coord3D coord() const override { return axisVector(axis); }
  std::string identifier() const override { return {"XYZ"[axis]}; }
  std::unique_ptr<CDirection> clone() const override { return std::make_unique<CAxisDirection>(); }
};

using CDirectionX = CAxisDirection<0>;
using CDirectionY = CAxisDirection<1>;
using CDirectionZ = CAxisDirection<2>;

}  // namespace zem
