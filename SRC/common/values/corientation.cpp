/*
 * Converts rotations among seven parameterisations, with the 3x3 matrix as their meeting point.
 * Each kind has a constructor that reads its parameters out of a matrix and a rotation() that
 * builds the matrix from them; the two must share their sign conventions, or a conversion there
 * and back would change the rotation. The conversion methods of COrientation go through convert,
 * which skips the matrix when the kind already matches. Bunge angles borrow the formulas of
 * COrientX, and the axis and Rodrigues forms borrow those of the quaternion, so a change to either
 * lender reaches its borrowers.
 */
#include "common/values/corientation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>

#include "common/values/geometry.h"

namespace zem {
namespace {

// Gimbal lock: when the first and last axes of the Euler angles lie closer than this, the entries
// that tell the two angles apart are mostly rounding noise. At the square root of the precision,
// using them and ignoring them cost about the same.
constexpr double gimbalLock = 1e-8;

// What rounding may leave of a quaternion's component that should be zero.
constexpr double roundingNoise = 4 * std::numeric_limits<double>::epsilon();

// Callers unpack this as [sine, cosine], so the order of the members matters: swapping them would
// still compile and exchange the two values.
struct SineAndCosine {
  explicit SineAndCosine(double angle) { sincos(angle, sine, cosine); }
  double sine, cosine;
};

double length(double a, double b) { return std::sqrt(a * a + b * b); }

/// The axis at unit length, or z for the zero vector.
Coord3D unitAxis(const Coord3D& axis) {
  const double size = norm(axis);
  return size == 0 ? Coord3D(0, 0, 1) : axis / size;
}

// The kinds are final, so the cast succeeds just for an exact match, and the copy keeps angles
// outside the usual ranges. COrientX(0, 0, 7).X() still has psi = 7, where the way through the
// matrix would give phi = 0.717 and psi = 0.
template <class Kind>
Kind convert(const COrientation& source) {
  const auto* same = dynamic_cast<const Kind*>(&source);
  return same ? *same : Kind(source.rotation());
}

}  // namespace

COrientABG COrientation::abg() const { return convert<COrientABG>(*this); }
COrientBunge COrientation::bunge() const { return convert<COrientBunge>(*this); }
COrientQuaternion COrientation::quaternion() const { return convert<COrientQuaternion>(*this); }
COrientX COrientation::X() const { return convert<COrientX>(*this); }
COrientXYZ COrientation::XYZ() const { return convert<COrientXYZ>(*this); }
COrientAxis COrientation::axis() const { return convert<COrientAxis>(*this); }
COrientRodrigues COrientation::rodrigues() const { return convert<COrientRodrigues>(*this); }

std::ostream& operator<<(std::ostream& os, const COrientation& orientation) {
  orientation.print(os);
  return os;
}

// In rotation() the last row is (sa cb, sa sb, ca) and the last column starts with (-sa cg, sa
// sg), so each atan2 gets a sine and a cosine multiplied by the same sa. Taking sa as a length
// makes it non-negative, which keeps alpha in [0, π].
COrientABG::COrientABG(const Matrix3& r) {
  const double sine = length(r(2, 0), r(2, 1)), cosine = r(2, 2);
  // Here the matrix tells no more than beta + gamma, or beta - gamma if cosine is -1. Beta takes
  // it all: the angles (0, 0.3, 0.4) come back as (0, 0.7, 0).
  if (sine < gimbalLock) {
    alpha_ = std::atan2(0, cosine);
    // With cosine at -1 the first row is minus (cos, sin) of beta - gamma, hence the two changed
    // signs: (π, 0.3, 0.4) comes back as (π, -0.1, 0).
    beta_ = cosine > 0 ? std::atan2(r(0, 1), r(0, 0)) : std::atan2(-r(0, 1), -r(0, 0));
    gamma_ = 0;
  } else {
    alpha_ = std::atan2(sine, cosine);
    beta_ = std::atan2(r(2, 1), r(2, 0));
    gamma_ = std::atan2(r(1, 2), -r(0, 2));
  }
}

Matrix3 COrientABG::rotation() const {
  const auto [sa, ca] = SineAndCosine(alpha_);
  const auto [sb, cb] = SineAndCosine(beta_);
  const auto [sg, cg] = SineAndCosine(gamma_);
  return {{ca * cb * cg - sb * sg, ca * sb * cg + cb * sg, -sa * cg},
          {-ca * cb * sg - sb * cg, cb * cg - ca * sb * sg, sa * sg},
          {sa * cb, sa * sb, ca}};
}

void COrientABG::print(std::ostream& os) const {
  os << "COrientABG(alpha=" << alpha_ << ", beta=" << beta_ << ", gamma=" << gamma_ << ')';
}

COrientBunge::COrientBunge(const Matrix3& r) {
  // Transposing first undoes the transpose in rotation(), so the angles of COrientX, with its rule
  // for gimbal lock, can be taken over one for one.
  const COrientX angles(r.transposed());
  phi1_ = angles.phi();
  theta_ = angles.theta();
  phi2_ = angles.psi();
}

Matrix3 COrientBunge::rotation() const {
  return COrientX(phi1_, theta_, phi2_).rotation().transposed();
}

void COrientBunge::print(std::ostream& os) const {
  os << "COrientBunge(phi1=" << phi1_ << ", theta=" << theta_ << ", phi2=" << phi2_ << ')';
}

COrientX::COrientX(const Matrix3& r) {
  const double sine = length(r(0, 2), r(1, 2)), cosine = r(2, 2);
  if (sine < gimbalLock) {
    // With psi set to 0 the first row is (cos phi, sin phi, 0) whatever the sign of cosine, so one
    // formula serves both locks. It yields the old phi + psi at theta = 0 and phi - psi at theta =
    // π.
    phi_ = std::atan2(r(0, 1), r(0, 0));
    theta_ = std::atan2(0, cosine);
    psi_ = 0;
  } else {
    phi_ = std::atan2(r(2, 0), -r(2, 1));
    theta_ = std::atan2(sine, cosine);
    psi_ = std::atan2(r(0, 2), r(1, 2));
  }
}

Matrix3 COrientX::rotation() const {
  const auto [sf, cf] = SineAndCosine(phi_);
  const auto [st, ct] = SineAndCosine(theta_);
  const auto [sp, cp] = SineAndCosine(psi_);
  return {{cp * cf - ct * sf * sp, cp * sf + ct * cf * sp, sp * st},
          {-sp * cf - ct * sf * cp, ct * cf * cp - sp * sf, cp * st},
          {st * sf, -st * cf, ct}};
}

void COrientX::print(std::ostream& os) const {
  os << "COrientX(phi=" << phi_ << ", theta=" << theta_ << ", psi=" << psi_ << ')';
}

COrientXYZ::COrientXYZ(const Matrix3& r) {
  // The length stands for |cos theta|, so theta cannot leave [-π/2, π/2], and lock occurs at the
  // ends of that range rather than at 0 and π.
  const double sine = r(2, 0), cosine = length(r(2, 2), r(2, 1));
  theta_ = std::atan2(sine, cosine);
  if (cosine < gimbalLock) {
    // With psi = 0, r(0, 1) is sin phi times the sine of theta, which is 1 or -1 here; the changed
    // sign cancels the -1.
    phi_ = std::atan2(sine >= 0 ? r(0, 1) : -r(0, 1), r(1, 1));
    psi_ = 0;
  } else {
    phi_ = std::atan2(-r(2, 1), r(2, 2));
    psi_ = std::atan2(-r(1, 0), r(0, 0));
  }
}

Matrix3 COrientXYZ::rotation() const {
  const auto [sf, cf] = SineAndCosine(phi_);
  const auto [st, ct] = SineAndCosine(theta_);
  const auto [sp, cp] = SineAndCosine(psi_);
  return {{cp * ct, cf * sp + sf * st * cp, sf * sp - cf * st * cp},
          {-sp * ct, cf * cp - sf * st * sp, sf * cp + cf * st * sp},
          {st, -sf * ct, cf * ct}};
}

void COrientXYZ::print(std::ostream& os) const {
  os << "COrientXYZ(phi=" << phi_ << ", theta=" << theta_ << ", psi=" << psi_ << ')';
}

COrientQuaternion::COrientQuaternion(double e0, double e1, double e2, double e3) : e_{1, 0, 0, 0} {
  const double size = std::sqrt(e0 * e0 + e1 * e1 + e2 * e2 + e3 * e3);
  if (size != 0) e_ = {e0 / size, e1 / size, e2 / size, e3 / size};
}

COrientQuaternion::COrientQuaternion(const Matrix3& r) {
  // Entry (i, j) is 4 e[i] e[j]. Every row is a multiple of the quaternion, and the one with the
  // largest diagonal entry, which is at least 1, suffers least from rounding.
  const double products[4][4] = {
      {r.trace() + 1, r(1, 2) - r(2, 1), r(2, 0) - r(0, 2), r(0, 1) - r(1, 0)},
      {r(1, 2) - r(2, 1), 1 + r(0, 0) - r(1, 1) - r(2, 2), r(0, 1) + r(1, 0), r(0, 2) + r(2, 0)},
      {r(2, 0) - r(0, 2), r(0, 1) + r(1, 0), 1 - r(0, 0) + r(1, 1) - r(2, 2), r(1, 2) + r(2, 1)},
      {r(0, 1) - r(1, 0), r(0, 2) + r(2, 0), r(1, 2) + r(2, 1), 1 - r(0, 0) - r(1, 1) + r(2, 2)}};
  // A half turn about z has the matrix diag(-1, -1, 1): row 0 is all zeros and would divide by
  // zero, while row 3 has 4 on the diagonal and gives (0, 0, 0, 1).
  const int pivot = std::ranges::max({0, 1, 2, 3}, {}, [&](int i) { return products[i][i]; });
  // The pivot entry is 4 e², so the divisor is 4|e| and the row becomes the quaternion up to sign.
  // For a quarter turn about z, row 0 is (2, 0, 0, 2) and the divisor 2.828, which gives 0.7071
  // twice.
  const double divisor = 2 * std::sqrt(products[pivot][pivot]);
  for (int i = 0; i < 4; ++i) e_[i] = products[pivot][i] / divisor;

  // A quaternion and its negative are one rotation. The first component that is more than noise
  // picks between them, so that a half turn has one form however its matrix was rounded.
  for (int i : {0, 3, 2, 1}) {
    if (std::abs(e_[i]) < roundingNoise) {
      // An exact 0 is needed in e0, because COrientRodrigues recognises a half turn by comparing
      // it with 0.
      e_[i] = 0;
      continue;
    }
    if (e_[i] < 0) {
      for (double& component : e_) component = 0 - component;  // -component would make -0
    }
    break;
  }
}

Matrix3 COrientQuaternion::rotation() const {
  const auto [w, x, y, z] = e_;
  // These entries form a rotation only for a unit quaternion; nothing is divided by the norm here,
  // so the constructors must ensure it.
  return {{w * w + x * x - y * y - z * z, 2 * (x * y + w * z), 2 * (x * z - w * y)},
          {2 * (x * y - w * z), w * w - x * x + y * y - z * z, 2 * (y * z + w * x)},
          {2 * (x * z + w * y), 2 * (y * z - w * x), w * w - x * x - y * y + z * z}};
}

void COrientQuaternion::print(std::ostream& os) const {
  os << "COrientQuaternion(e0=" << e0() << ", e1=" << e1() << ", e2=" << e2() << ", e3=" << e3()
     << ')';
}

COrientAxis::COrientAxis(const Matrix3& r) {
  const COrientQuaternion q(r);
  // Since e0 is not negative, atan2 stays within [0, π/2] and the doubled angle within [0, π].
  // Unlike an arc cosine of e0, it stays accurate for small turns.
  angle_ = 2 * std::atan2(norm(q.vectorPart()), q.e0());
  axis_ = unitAxis(q.vectorPart());
}

Matrix3 COrientAxis::rotation() const {
  const auto [sine, cosine] = SineAndCosine(angle_ / 2);
  const Coord3D v = sine * unitAxis(axis_);
  return COrientQuaternion(cosine, v[0], v[1], v[2]).rotation();
}

void COrientAxis::print(std::ostream& os) const {
  os << "COrientAxis(angle=" << angle_ << ", x=" << x() << ", y=" << y() << ", z=" << z() << ')';
}

COrientRodrigues::COrientRodrigues(const Matrix3& r) {
  const COrientQuaternion q(r);
  // Dividing n sin(u/2) by cos(u/2) leaves n tan(u/2): a quarter turn about z gives (0, 0, 1).
  r_ = q.vectorPart() * (q.e0() == 0 ? 2e9 : 1 / q.e0());
}

Matrix3 COrientRodrigues::rotation() const {
  return COrientQuaternion(1, r1(), r2(), r3()).rotation();
}

void COrientRodrigues::print(std::ostream& os) const {
  os << "COrientRodrigues(r1=" << r1() << ", r2=" << r2() << ", r3=" << r3() << ')';
}

}  // namespace zem
