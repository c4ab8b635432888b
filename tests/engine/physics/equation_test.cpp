/*
 * Assembles one element's rows for a divergence equation and a plane flux equation, and compares
 * them with products worked out by hand. The fixture's assemble puts the flux's small system in
 * the slot of its index, resets the rows and hands both to the equation with one integration
 * point. It returns a reference to the fixture's single ElementRows, so the next call overwrites
 * what the last one gave.
 */
#include "engine/physics/equation.h"

#include <gtest/gtest.h>

#include "engine/tensors/symtensor.h"

namespace zem {
namespace {

/// The linear tetrahedron on the unit simplex, integrated at its centre.
class Assembly : public testing::Test {
protected:
  static constexpr double volume = 1.0 / 6;
  const std::array<double, 4> values{0.25, 0.25, 0.25, 0.25};
  const std::array<Coord3D, 4> gradients{{{-1, -1, -1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

  const ElementRows& assemble(const Equation& equation, const Flux& flux, const SmallSystem* ofFlux,
                              const SmallSystem& own, bool nonlinear) {
    // One slot for each flux there is, null but for the one under test; ofFlux may be null too.
    std::vector<const SmallSystem*> fluxdata(Flux::count());
    fluxdata[flux.index()] = ofFlux;
    rows.needsJacobian = rows.needsResidual = nonlinear;
    // Four nodes with ndof rows each, numbered node by node, so with three components row 4 is
    // node 1, component 1.
    rows.reset(4 * equation.ndof(), own.ncols());
    equation.make_linear_system({volume, values, gradients}, fluxdata, own, rows);
    return rows;
  }

  ElementRows rows;
};

TEST_F(Assembly, ConductionGivesTheLaplacian) {
  VectorFlux heat("heat");
  const DivergenceEquation balance("balance", heat, 1);
  SmallSystem flux(3, 5);
  // The flux is -2 times the gradient, and the divergence brings another minus, so K(0, 0) is 2 *
  // 1/6 * 3 = 1.
  for (int n = 0; n < 4; ++n) flux.stiffness.addColumn(n, {(-2 * gradients[n]).data(), 3});

  for (const bool nonlinear : {true, false}) {
    const ElementRows& sums = assemble(balance, heat, &flux, SmallSystem(1, 5), nonlinear);
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) {
        EXPECT_DOUBLE_EQ(sums.K(i, j), 2 * volume * dot(gradients[i], gradients[j]));
        // Marked even where the product is zero, as for i = 1 and j = 2.
        EXPECT_TRUE(sums.K.nonzero(i, j));
        EXPECT_EQ(sums.J(i, j), nonlinear ? sums.K(i, j) : 0);
      }
      EXPECT_FALSE(sums.K.nonzero(i, 4));
    }
    EXPECT_EQ(sums.J.empty(), !nonlinear);
    EXPECT_TRUE(sums.C.empty() && sums.M.empty());
  }
}

TEST_F(Assembly, StressAndForcesGoToTheirRowsWithTheirSigns) {
  SymmetricTensorFlux stress("stress");
  const DivergenceEquation balance("balance", stress, 3);
  const SymTensor sigma(1, 2, 3, 4, 5, 6);
  const Coord3D force(7, 8, 9);
  SmallSystem flux(6, 2), own(3, 2);
  // Flux and own terms use opposite columns of C and M, so each entry checked there has a single
  // source.
  flux.damping.addColumn(0, sigma.values());
  flux.mass.addColumn(1, sigma.values());
  std::ranges::copy(sigma.values(), flux.fluxVector().begin());
  std::ranges::copy((10 * sigma).values(), flux.offsetVector().begin());
  own.damping.addColumn(1, {force.data(), 3});
  // The own stiffness is filled as well, but must reach neither K, which stays empty, nor J, which
  // holds the force derivative alone.
  for (auto* block : {&own.mass, &own.force_deriv, &own.stiffness})
    block->addColumn(0, {force.data(), 3});
  std::ranges::copy(force, own.forceVector().begin());

  const ElementRows& sums = assemble(balance, stress, &flux, own, true);
  EXPECT_TRUE(sums.K.empty());
  for (int row = 0; row < 12; ++row) {
    const double inner = -volume * (sigma * gradients[row / 3])[row % 3];
    const double body = volume * force[row % 3] / 4;
    for (double x : {sums.C(row, 0), sums.M(row, 1)}) EXPECT_NEAR(x, inner, 1e-14);
    for (double x : {sums.C(row, 1), sums.M(row, 0), sums.J(row, 0)}) EXPECT_NEAR(x, body, 1e-14);
    EXPECT_NEAR(sums.static_residual[row], inner + body, 1e-14);
    // The offset is ten times sigma and, like the force, changes sign on its way to the right-hand
    // side.
    EXPECT_NEAR(sums.body_rhs[row], -10 * inner - body, 1e-14);
  }

  assemble(balance, stress, &flux, own, false);
  EXPECT_EQ(rows.static_residual, DoubleVec(12));
  assemble(balance, stress, nullptr, own, false);
  EXPECT_DOUBLE_EQ(rows.body_rhs[4], -volume * force[1] / 4);
}

TEST_F(Assembly, PlaneFluxTakesOnlyComponentsWithAZPart) {
  SymmetricTensorFlux stress("stress");
  const PlaneFluxEquation plane("plane", stress, 3);
  const std::array<double, 6> column{1, 2, 3, 4, 5, 6};
  SmallSystem flux(6, 1), own(3, 1);
  flux.stiffness.addColumn(0, column);
  std::ranges::copy(column, flux.offsetVector().begin());
  // This equation takes no body force, so the 100 must not show in body_rhs.
  own.force_vector_element(0) = 100;

  const ElementRows& sums = assemble(plane, stress, &flux, own, false);
  for (int row = 0; row < 12; ++row) {
    // Components 2, 3 and 4 of the column go to the three rows of each node, weighted by the
    // node's value and not its gradient: row 0 gets -1/6 * 3 / 4 = -0.125.
    EXPECT_DOUBLE_EQ(sums.K(row, 0), -volume * (3 + row % 3) / 4);
    EXPECT_DOUBLE_EQ(sums.body_rhs[row], volume * (3 + row % 3) / 4);
  }
}

}  // namespace
}  // namespace zem
