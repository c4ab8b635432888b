/*
 * Supplies body forces that depend on the displacement, and the matrix of their derivative by the
 * nodal displacements. At an evaluation point the displacement is interpolated first, then handed
 * to the law with the position and time. The table pairs each test force with the diagonal of its
 * derivative, so an edit to one half needs the matching edit to the other. Without that, the
 * matrix no longer describes the force.
 */
#include "engine/property/forcedensity/nonlinearforcedensity.h"

#include <array>
#include <cmath>

#include "engine/material/cstrain.h"
#include "engine/property/kernels.h"
#include "engine/property/testwaves.h"

namespace zem {
namespace {

using namespace testwaves;

/// A force as a function of the place, the time and the displacement u, and the diagonal of its
/// derivative by u; the rest of the derivative is zero.
struct TestForce {
  Coord3D (*force)(const Coord3D& p, double t, const Coord3D& u);
  Coord3D (*diagonal)(const Coord3D& p, double t, const Coord3D& u);
};

/// u - u³ + g³ + (k - 1) g in each component, which is k g where u = g.
Coord3D cubicBalance(const Coord3D& u, const Coord3D& g, const Coord3D& k) {
  // With u = g = 2 and k = 3 this is 2 - 8 + (8 + 6 - 2) = 6, which is k g.
  return Coord3D::generate(
      [&](int i) { return u[i] - u[i] * u[i] * u[i] + (g[i] * g[i] * g[i] + k[i] * g[i] - g[i]); });
}
// Neither g nor k depends on u, so they drop out and one function serves both cubic rows. At u = 2
// it gives -11.
Coord3D cubicBalanceDiagonal(const Coord3D&, double, const Coord3D& u) {
  return Coord3D::generate([&](int i) { return 1 - 3 * u[i] * u[i]; });
}

// clang-format off
constexpr std::array<TestForce, 5> testForces{{
  {[](const Coord3D&, double, const Coord3D&) { return Coord3D(); },
   [](const Coord3D&, double, const Coord3D&) { return Coord3D(); }},

  {[](const Coord3D& p, double, const Coord3D& u) {
     // Each factor of pi2 is the sum of the squares of the numbers passed to sines: 29 = 2² + 3² +
     // 4², and 14 = 1² + 2² + 3².
     return cubicBalance(u, {sines(p, 2, 3, 4), sines(p, 1, 2, 3), sines(p, 3, 2, 1)},
                         {29 * pi2, 14 * pi2, 14 * pi2}); },
   cubicBalanceDiagonal},

  {[](const Coord3D& p, double t, const Coord3D& u) {
     // The amplitudes are linear in time, so their second time derivative is zero. At t = 1 they
     // are 5, 1 and -1.
     return cubicBalance(u, {(2 * t + 3) * sines(p, 2, 3, 1), (5 - 4 * t) * sines(p, 1, 2, 1),
                             (3 - 4 * t) * sines(p, 1, 1, 2)},
                         {14 * pi2, 6 * pi2, 6 * pi2}); },
   cubicBalanceDiagonal},

  {[](const Coord3D&, double, const Coord3D& u) {
     return Coord3D(-4 * std::exp(u[0]), -5 * std::exp(2 * u[1]), 0); },
   [](const Coord3D&, double, const Coord3D& u) {
     return Coord3D(-4 * std::exp(u[0]), -10 * std::exp(2 * u[1]), 0); }},

  {[](const Coord3D&, double, const Coord3D& u) {
     // At u = 0 the x component is -9 + 12 = 3 with slope 4.5 - 3 = 1.5. At u = 1 the y component
     // is 4 with slope 16.
     return Coord3D(-9 * std::exp(-0.5 * u[0]) + 12 * std::exp(-0.25 * u[0]),
                    8 * u[1] * u[1] * u[1] - 4 * u[1] * u[1], 0); },
   [](const Coord3D&, double, const Coord3D& u) {
     return Coord3D(4.5 * std::exp(-0.5 * u[0]) - 3 * std::exp(-0.25 * u[0]),
                    24 * u[1] * u[1] - 8 * u[1], 0); }},
}};
// clang-format on

}  // namespace

NonlinearForceDensityNoDeriv::NonlinearForceDensityNoDeriv(PyRef registration, std::string name)
    : VaryingForce(std::move(registration), std::move(name)),
      displacement_(quantityNamed<ThreeVectorField>("Displacement")) {
  quantityNamed<SymmetricTensorFlux>("Stress");
}

void NonlinearForceDensity::force_deriv_matrix(const ElementEvaluator& at, NodeRange nodes,
                                               const Equation&, double time,
                                               SmallSystem& system) const {
  // Taken once per evaluation point, outside the callback, because it is the same for every node.
  const Matrix3 d = nonlin_force_density_deriv(at.position(), time, at.vectorValue(displacement_));
  // The force depends on the displacement but not on its gradient, so the entries scale with N and
  // the shape function's gradient goes unused.
  addVectorColumns<3>(at, nodes, displacement_, system.force_deriv,
                      [&](int row, double N, const Coord3D&) { return d.row(row) * N; });
}

Coord3D testForce(int test, const Coord3D& position, double time, const Coord3D& displacement) {
  return numberedRow(testForces, test).force(position, time, displacement);
}

Matrix3 testForceDerivative(int test, const Coord3D& position, double time,
                            const Coord3D& displacement) {
  const Coord3D diagonal = numberedRow(testForces, test).diagonal(position, time, displacement);
  // Component i of a test force depends on component i of the displacement alone, so the other
  // entries are zero.
  return {{diagonal[0], 0, 0}, {0, diagonal[1], 0}, {0, 0, diagonal[2]}};
}

}  // namespace zem
