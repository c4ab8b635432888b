/*
 * Supplies body forces given by closed formulas in position and time, for testing solvers. The
 * base class asks for the force at a point, and the test class picks a row of the table by its
 * number and evaluates it there. The displacement never enters, so these forces add nothing to a
 * derivative matrix.
 */
#include "engine/property/forcedensity/nonconstantforcedensity.h"

#include <array>
#include <cmath>

#include "engine/material/cstrain.h"
#include "engine/property/kernels.h"
#include "engine/property/testwaves.h"

namespace zem {
namespace {

using namespace testwaves;

using Force = Coord3D (*)(const Here&);

// The constants of force 2 are 13π² + 0.25 and 5π² + 2.25 as the table has always stored them, a
// unit or two in the last place from the products of pi.
// clang-format off
constexpr std::array<Force, 6> forces{
  [](const Here&) { return Coord3D(); },

  [](const Here& h) {
    // In the y and z components 14 is 1² + 2² + 3², the squares of the wave numbers, so each is
    // minus the Laplacian of its product of sines.
    return Coord3D(29 * pi2 * h.Sx * h.Sy * std::sin(4 * pi * h.z),
                   14 * pi2 * std::sin(pi * h.x) * std::sin(2 * pi * h.y) * std::sin(3 * pi * h.z),
                   14 * pi2 * std::sin(3 * pi * h.x) * std::sin(2 * pi * h.y) * std::sin(pi * h.z)); },

  [](const Here& h) {
    // The y component is the second time derivative minus the Laplacian of its product: 1.5² gives
    // the 2.25, and 1² + 2² gives the 5.
    return Coord3D(128.55485721416167 * std::exp(-0.5 * h.t) * h.Sx * h.Sy,
                   51.598022005446786 * std::exp(-1.5 * h.t) * std::sin(pi * h.x) * std::sin(2 * pi * h.y),
                   0); },

  [](const Here& h) {
    // The factor 1 + 3a² is the slope of a³ + a, the diagonal term of the first test stress law.
    // In the y component the same slope is taken at 2y: at y = 0.5 it is 4, so the part without
    // waves is -(8 + 2) = -10.
    const double a = 2 * pi * h.Cx * h.Sy;
    return Coord3D(4 * pi2 * (1 + 3 * a * a) * h.Sx * h.Sy + 9 * pi2 * h.Sx * h.Sy,
                   -(2 * (1 + 3 * (2 * h.y) * (2 * h.y)) + 2 + 6 * pi2 * h.Cx * h.Cy),
                   0); },

  [](const Here& h) {
    // Shared by both components. With k zero only the terms linear in position remain, which at x
    // = y = 1 are -0.02 and -0.22.
    const double k = -6.415242860708083 * h.Sx * h.Sy;
    return Coord3D(-(0.2 * 0.1 * h.x + k * (1 + 0.3141592653589793 * h.Cx * h.Sy)),
                   -(0.2 * (0.1 * h.y + 1) + k * 0.471238898038469 * h.Sx * h.Cy),
                   0); },

  [](const Here& h) {
    const double a = 2 * pi * h.Cx * h.Sy, b = 2 * pi * h.S3x * h.C2y;
    const double P = -4 * pi2 * h.Sx * h.Sy, R = -4 * pi2 * h.S3x * h.S2y;
    // With a and b as the xx and yy entries of the gradient, the second test stress law has no zz
    // stress when the zz entry is -tan((a + b) / 20).
    const double ta = std::tan(a / 20), tb = std::tan(b / 20), tab = std::tan((a + b) / 20);
    const double w = 1 + tab * tab;
    return Coord3D(
        -(-9 * pi2 * h.Sx * h.Sy + (1 + 3 * a * a) * P +
          (-(1 + ta * ta) * P / 20 - (6 * pi2 * h.C3x * h.C2y + P) * w / 20) / 20),
        -((1 + 3 * b * b) * R - 9 * pi2 * h.S3x * h.S2y +
          (-(1 + tb * tb) * R / 20 - (6 * pi2 * h.Cx * h.Cy + R) * w / 20) / 20),
        0); },
};
// clang-format on

}  // namespace

NonconstantForceDensity::NonconstantForceDensity(PyRef registration, std::string name)
    : VaryingForce(std::move(registration), std::move(name)) {
  // The results are dropped: the lookups serve to make construction throw if either quantity is
  // absent.
  quantityNamed<ThreeVectorField>("Displacement");
  quantityNamed<SymmetricTensorFlux>("Stress");
}

Coord3D TestNonconstantForceDensity::nonconst_force_density(const Coord3D& position,
                                                            double time) const {
  return numberedRow(forces, test_)(Here(position, time));
}

}  // namespace zem
