// Crystal orientations: rotations of space, in seven parameterisations. Angles are in radians.
//
// Below, Xp(u), Yp(u) and Zp(u) turn the coordinate frame, not the vectors, by u about an axis:
// each is the transpose of what rotateAboutAxis gives.
#pragma once

#include <iosfwd>

#include "common/values/matrix3.h"

namespace zem {

class COrientABG;
class COrientBunge;
class COrientQuaternion;
class COrientX;
class COrientXYZ;
class COrientAxis;
class COrientRodrigues;

/// An orientation is only its parameters, so any number of threads may read one.
class COrientation {
public:
  virtual ~COrientation() = default;

  /// Computed on each call: keep the matrix to rotate many things.
  virtual Matrix3 rotation() const = 0;
  virtual void print(std::ostream& os) const = 0;

  /// To its own kind, an orientation converts unchanged. To another it goes through the matrix, and
  /// the result has the ranges that the kind's constructor from a matrix gives.
  COrientABG abg() const;
  COrientBunge bunge() const;
  COrientQuaternion quaternion() const;
  COrientX X() const;
  COrientXYZ XYZ() const;
  COrientAxis axis() const;
  COrientRodrigues rodrigues() const;
};

std::ostream& operator<<(std::ostream& os, const COrientation& orientation);

/// Euler angles: Zp(gamma) Yp(alpha) Zp(beta). No rotation by default.
class COrientABG final : public COrientation {
public:
  COrientABG() = default;
  COrientABG(double alpha, double beta, double gamma) : alpha_(alpha), beta_(beta), gamma_(gamma) {}
  /// alpha lies in [0, π] and the others in [-π, π]; gamma is 0 at gimbal lock.
  explicit COrientABG(const Matrix3& r);

  double alpha() const { return alpha_; }
  double beta() const { return beta_; }
  double gamma() const { return gamma_; }
  Matrix3 rotation() const override;
  void print(std::ostream& os) const override;

  /// The inverse rotation.
  COrientABG operator-() const { return {-alpha_, -gamma_, -beta_}; }
  /// Compares the angles exactly, not the rotations: 0 differs from 2π.
  bool operator==(const COrientABG& other) const {
    return alpha_ == other.alpha_ && beta_ == other.beta_ && gamma_ == other.gamma_;
  }

private:
  double alpha_ = 0, beta_ = 0, gamma_ = 0;
};

/// Bunge angles. The matrix is the transpose of COrientX's, and so of the classical matrix g.
class COrientBunge final : public COrientation {
public:
  COrientBunge(double phi1, double theta, double phi2) : phi1_(phi1), theta_(theta), phi2_(phi2) {}
  /// theta lies in [0, π] and the others in [-π, π]; phi2 is 0 at gimbal lock.
  explicit COrientBunge(const Matrix3& r);

  double phi1() const { return phi1_; }
  double theta() const { return theta_; }
  double phi2() const { return phi2_; }
  Matrix3 rotation() const override;
  void print(std::ostream& os) const override;

private:
  double phi1_, theta_, phi2_;
};

/// Euler angles in the x-convention: Zp(psi) Xp(theta) Zp(phi).
class COrientX final : public COrientation {
public:
  COrientX(double phi, double theta, double psi) : phi_(phi), theta_(theta), psi_(psi) {}
  /// theta lies in [0, π] and the others in [-π, π]; psi is 0 at gimbal lock.
  explicit COrientX(const Matrix3& r);

  double phi() const { return phi_; }
  double theta() const { return theta_; }
  double psi() const { return psi_; }
  Matrix3 rotation() const override;
  void print(std::ostream& os) const override;

private:
  double phi_, theta_, psi_;
};

/// Tait-Bryan angles: Zp(psi) Yp(theta) Xp(phi).
class COrientXYZ final : public COrientation {
public:
  COrientXYZ(double phi, double theta, double psi) : phi_(phi), theta_(theta), psi_(psi) {}
  /// theta lies in [-π/2, π/2] and the others in [-π, π]; psi is 0 at gimbal lock.
  explicit COrientXYZ(const Matrix3& r);

  double phi() const { return phi_; }
  double theta() const { return theta_; }
  double psi() const { return psi_; }
  Matrix3 rotation() const override;
  void print(std::ostream& os) const override;

private:
  double phi_, theta_, psi_;
};

/// The unit quaternion (cos(u/2), n sin(u/2)) turns the frame by u about n.
class COrientQuaternion final : public COrientation {
public:
  /// Normalises. Four zeros give (1, 0, 0, 0).
  COrientQuaternion(double e0, double e1, double e2, double e3);
  /// e0 is never negative. For a half turn it is exactly 0, and the first of e3, e2 and e1 that
  /// does not vanish is positive.
  explicit COrientQuaternion(const Matrix3& r);

  double e0() const { return e_[0]; }
  double e1() const { return e_[1]; }
  double e2() const { return e_[2]; }
  double e3() const { return e_[3]; }
  Coord3D vectorPart() const { return {e_[1], e_[2], e_[3]}; }
  Matrix3 rotation() const override;
  void print(std::ostream& os) const override;

private:
  std::array<double, 4> e_;
};

/// A turn of the frame about an axis of any length. The zero axis stands for z.
class COrientAxis final : public COrientation {
public:
  COrientAxis(double angle, double x, double y, double z) : angle_(angle), axis_(x, y, z) {}
  /// The angle lies in [0, π] and the axis has unit length.
  explicit COrientAxis(const Matrix3& r);

  double angle() const { return angle_; }
  double x() const { return axis_[0]; }
  double y() const { return axis_[1]; }
  double z() const { return axis_[2]; }
  Matrix3 rotation() const override;
  void print(std::ostream& os) const override;

private:
  double angle_;
  Coord3D axis_;
};

/// The Rodrigues vector n tan(u/2) turns the frame by u about n.
class COrientRodrigues final : public COrientation {
public:
  COrientRodrigues(double r1, double r2, double r3) : r_(r1, r2, r3) {}
  /// For a half turn, a length of 2e9 stands for infinity.
  explicit COrientRodrigues(const Matrix3& r);

  double r1() const { return r_[0]; }
  double r2() const { return r_[1]; }
  double r3() const { return r_[2]; }
  Matrix3 rotation() const override;
  void print(std::ostream& os) const override;

private:
  Coord3D r_;
};

}  // namespace zem
