/*
 * Turns a stress law, which may depend on the place, the time, the displacement and its gradient,
 * into the flux's value and its matrix at an evaluation point. Both start from the state that
 * stateAt builds: the value asks the law for its stress, and the matrix combines the law's two
 * derivatives with the shape functions of the nodes. The table holds the test laws as pairs of
 * stress and derivative. The two halves of a pair must change together, or the matrix is no longer
 * the derivative of the value.
 */
#include "engine/property/elasticity/nonlinearelasticity.h"

#include <cmath>

#include "engine/material/cstrain.h"
#include "engine/property/kernels.h"

namespace zem {
namespace {

/// A stress as a function of the displacement gradient g alone, and its derivative by g.
struct TestLaw {
  Matrix3 (*stress)(const Matrix3& g);
  SmallTensor4 (*derivative)(const Matrix3& g);
};

// Used with its slope for diagonal entries in both test laws: at x = 2 the value is 10 and the
// slope is 13.
double cubic(double x) { return x * x * x + x; }
double cubicSlope(double x) { return 3 * x * x + 1; }
double atanSlope(double x) { return 1 / (x * x + 1); }

// clang-format off
constexpr std::array<TestLaw, 3> testLaws{{
  {[](const Matrix3&) { return Matrix3(); },
   [](const Matrix3&) { return SmallTensor4(); }},

  // Cubic along the diagonal, and linear in the symmetric part off it.
  {[](const Matrix3& g) {
     Matrix3 s = g + g.transposed();
     // The sum above leaves 2 g(i, i) on the diagonal, so this has to come after it to replace
     // those entries.
     for (int i = 0; i < 3; ++i) s(i, i) = cubic(g(i, i));
     return s; },
   [](const Matrix3& g) {
     SmallTensor4 d{};
     for (int i = 0; i < 3; ++i) {
       for (int j = 0; j < 3; ++j) {
         if (i == j) d[i][i][i][i] = cubicSlope(g(i, i));
         else d[i][j][i][j] = d[i][j][j][i] = 1;
       }
     }
     return d; }},

  // Coupled, with an unsymmetric xy entry.
  {[](const Matrix3& g) {
     Matrix3 s;
     s(0, 0) = cubic(g(0, 0)) + (g(0, 2) + g(2, 0) + g(2, 2)) / 20;
     s(1, 1) = cubic(g(1, 1)) + (g(1, 2) + g(2, 1) + g(2, 2)) / 20;
     s(2, 2) = std::atan(g(2, 2)) + (g(0, 0) + g(1, 1)) / 20;
     // These two entries are independent, and static_flux_value reads the upper one, so the xy
     // stress in the flux follows g(0, 1) alone.
     s(0, 1) = g(0, 1);
     s(1, 0) = g(1, 0);
     s(0, 2) = s(2, 0) = std::atan(g(0, 2) + g(2, 0)) + g(0, 0) / 20;
     s(1, 2) = s(2, 1) = std::atan(g(1, 2) + g(2, 1)) + g(1, 1) / 20;
     return s; },
   [](const Matrix3& g) {
     SmallTensor4 d{};
     d[0][0][0][0] = cubicSlope(g(0, 0));
     d[0][0][0][2] = d[0][0][2][0] = d[0][0][2][2] = 0.05;
     d[1][1][1][1] = cubicSlope(g(1, 1));
     d[1][1][1][2] = d[1][1][2][1] = d[1][1][2][2] = 0.05;
     d[2][2][2][2] = atanSlope(g(2, 2));
     d[2][2][0][0] = d[2][2][1][1] = 0.05;
     d[0][1][0][1] = d[1][0][1][0] = 1;
     // For xz and yz the two mirrored stress entries are equal, and each depends on the sum g(i,
     // j) + g(j, i). One slope therefore fills four places.
     for (const auto& [i, j] : {std::pair{0, 2}, std::pair{1, 2}}) {
       const double slope = atanSlope(g(i, j) + g(j, i));
       d[i][j][i][j] = d[i][j][j][i] = d[j][i][i][j] = d[j][i][j][i] = slope;
       d[i][j][i][i] = d[j][i][i][i] = 0.05;
     }
     return d; }},
}};
// clang-format on

}  // namespace

GeneralNonlinearElasticityNoDeriv::GeneralNonlinearElasticityNoDeriv(PyRef registration,
                                                                     std::string name)
    : ElementDegree(std::move(registration), std::move(name)),
      displacement_(quantityNamed<ThreeVectorField>("Displacement")),
      stress_(quantityNamed<SymmetricTensorFlux>("Stress")) {}

DisplacementState GeneralNonlinearElasticityNoDeriv::stateAt(const ElementEvaluator& at,
                                                             double time) const {
  return {at.position(), time, computeDisplacement(at), computeDisplacementGradient(at)};
}

void GeneralNonlinearElasticityNoDeriv::static_flux_value(const ElementEvaluator& at, const Flux&,
                                                          double time, SmallSystem& system) const {
  const Matrix3 s = nonlin_stress(stateAt(at, time));
  SymTensor upper;
  // Each of the six components takes one entry of the full matrix, so a law's lower triangle has
  // no effect.
  for (int v = 0; v < 6; ++v) upper[v] = s(rowset[v], colset[v]);
  addTo(system.fluxVector(), upper);
}

void GeneralNonlinearElasticity::flux_matrix(const ElementEvaluator& at, NodeRange nodes,
                                             const Flux& flux, double time,
                                             SmallSystem& system) const {
  requireFlux(flux, stress_);
  const DisplacementState state = stateAt(at, time);
  const SmallTensor3 byValue = nonlin_stress_deriv_wrt_displacement(state);
  const SmallTensor4 byGradient = nonlin_stress_deriv_wrt_displacement_gradient(state);
  // Chain rule: moving component k at a node changes the displacement by N and row k of the
  // gradient by dN. In test law 1 with g(0, 0) = 2, row xx therefore gets 13 dN[0] for k = 0 and
  // zero for the other two.
  addVectorColumns<6>(at, nodes, displacement_, system.stiffness,
                      [&](int row, double N, const Coord3D& dN) {
                        const int i = rowset[row], j = colset[row];
                        return Coord3D::generate([&](int k) {
                          const auto& d = byGradient[i][j][k];
                          return byValue[i][j][k] * N + d[0] * dN[0] + d[1] * dN[1] + d[2] * dN[2];
                        });
                      });
}

// Row 0 of the table is the zero law, which is why the real ones count from 1.
Matrix3 testStress(int test, const Matrix3& gradient) {
  return numberedRow(testLaws, test).stress(gradient);
}

SmallTensor4 testStressDerivative(int test, const Matrix3& gradient) {
  return numberedRow(testLaws, test).derivative(gradient);
}

}  // namespace zem
