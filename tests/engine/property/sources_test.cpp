// Heat capacity and sources, mass density, damping and body forces, at a point.
#include <gtest/gtest.h>

#include "engine/linalg/cnonlinearsolver.h"
#include "engine/property/damping/damping.h"
#include "engine/property/forcedensity/forcedensity.h"
#include "engine/property/forcedensity/nonconstantforcedensity.h"
#include "engine/property/forcedensity/nonlinearforcedensity.h"
#include "engine/property/heatcapacity/heatcapacity.h"
#include "engine/property/heatsource/heatsource.h"
#include "engine/property/heatsource/nonconstantheatsource.h"
#include "engine/property/heatsource/nonlinearheatsource.h"
#include "engine/property/massdensity/massdensity.h"
#include "support/expecterror.h"
#include "support/materialfixtures.h"

namespace zem {
namespace {

// Evaluates one property at a time at a single point of the fixture's mesh and compares the raw
// block entries with numbers worked out by hand. Each call of contributions starts a new small
// system, so nothing adds up between cases, and the block readers then pick entries out of it.
// Rate coefficients go through a material and have to be prepared first, whereas the sources are
// built directly and passed in without one. Nonlinear sources depend on the field values, so those
// tests set temperature and displacement before they evaluate anything.
struct Sources : MaterialMesh, testing::Test {
  /// All that the property adds to the equation at the point, with the force's derivative.
  SmallSystem contributions(const EqnProperty& property, const Equation& equation) const {
    const ElementEvaluator at = point();
    SmallSystem system(equation.ndof(), at.ndof());
    // The request for a Jacobian is there for force_deriv, which the test of analytic derivatives
    // reads; the other tests use the same solver and look only at the remaining blocks.
    CNonlinearSolver solver(true);
    solver.requireJacobian(true);
    property.make_equation_contributions(at, equation, 0.5, solver, system);
    return system;
  }
  /// The entry of a block in that row and in the column of the field's component at the node;
  /// zero if nothing was written there.
  static double entry(const SmallSparseMatrix& block, const ElementEvaluator& at,
                      const Field& field, int row, int component, int node) {
    const int column = at.localindex(node, field) + component;
    return block.nonzero(row, column) ? block(row, column) : 0;
  }
  // Counts entries by their marks and ignores their values. Since entry() gives 0 for an unwritten
  // place, only this count can tell a stray stored zero from no coupling at all.
  static int marked(const SmallSparseMatrix& block) {
    int count = 0;
    for (int i = 0; i < block.rows(); ++i) block.forEachMarked(i, [&](int, double) { ++count; });
    return count;
  }
};

// Each component's rate acts in its own row alone, so that damping is the same along every axis.
TEST_F(Sources, RatesCoupleEachComponentToItselfAlone) {
  const auto& capacity = add<HeatCapacityProp>("HeatCapacity", "c", 2);
  const auto& mass = add<MassDensityProp>("MassDensity", "rho", 3);
  const auto& damping = add<IsotropicDampingProp>("Damping", "eta", 2);
  // This has to stay ahead of prepare(), because it checks that a property still lacking its
  // precomputation refuses to contribute.
  EXPECT_ERROR(contributions(damping, forceBalance), ErrProgrammingError,
               "The property has not been precomputed");
  prepare(*mesh);

  const ElementEvaluator at = point();
  // The member pointer names the block in which a rate must land, and the factor is the
  // coefficient with the sign it has there: capacity 2 enters damping as +2, while density 3
  // enters mass as -3 and damping 2 enters as -2.
  const struct {
    const RateCoefficient& property;
    const Equation& equation;
    const Field& field;
    SmallSparseMatrix SmallSystem::*block;
    double factor;
  } cases[] = {{capacity, heatEquation, temperature, &SmallSystem::damping, 2},
               {mass, forceBalance, displacement, &SmallSystem::mass, -3},
               {damping, forceBalance, displacement, &SmallSystem::damping, -2}};
  for (const auto& [property, equation, field, block, factor] : cases) {
    const SmallSystem system = contributions(property, equation);
    const SmallSparseMatrix& written = system.*block;
    // One entry per component and node: a displacement node has 3 marks, where full coupling of
    // its components would leave 9.
    EXPECT_EQ(marked(written), field.ndof() * at.nfuncnodes());
    for (int node : allNodes(at)) {
      for (int e = 0; e < field.ndof(); ++e) {
        for (int f = 0; f < field.ndof(); ++f) {
          // With density 3, a node whose shape value is 0.2 gets -0.6 in the three places where e
          // equals f, and 0 in the other six.
          const double expected = e == f ? factor * at.shapeValues()[node] : 0;
          EXPECT_DOUBLE_EQ(entry(written, at, field, e, f, node), expected);
        }
      }
    }
    EXPECT_TRUE(system.stiffness.empty() && system.force_empty());
    // Comparing addresses finds out which of the two rate blocks was the expected one, so that the
    // other can be required to be empty.
    EXPECT_TRUE((&written == &system.mass ? system.damping : system.mass).empty());
    EXPECT_EQ(property.integration_order(subproblem, at.element()), 1);
  }
  // The heat equation has one component and the force balance three, so a capacity cannot be laid
  // out in this system.
  EXPECT_ERROR(contributions(capacity, forceBalance), ErrProgrammingError,
               "The property has other components");
}

TEST_F(Sources, SourcesAndForcesAtAPoint) {
  setField(*mesh, temperature, [](const Coord3D&, int) { return 1; });
  setField(*mesh, displacement, [](const Coord3D&, int) { return 0; });
  // The expected waves are computed at this position, so it must be the same point at which
  // contributions() evaluates.
  const Coord3D x = point().position();
  // Heat sources enter the force vector negated, so 5 gives -5, while force densities keep their
  // sign. For "heat 1", the second derivatives of the sine product bring out 4 + 9 + 16 = 29 times
  // π². Selectors such as 0, 9 and -1 must give zero force and no error. The NoDeriv variants must
  // give the same force as their analytic partners.
  const struct {
    const char* label;
    std::unique_ptr<EqnProperty> property;
    const Equation& equation;
    DoubleVec force;
  } cases[] = {
      {"uniform heat",
       std::make_unique<HeatSourceProp>(anyRegistration(), "q", 5),
       heatEquation,
       {-5}},
      {"heat 1",
       std::make_unique<TestNonconstantHeatSource>(anyRegistration(), "q", 1),
       heatEquation,
       {-29 * M_PI * M_PI * std::sin(2 * M_PI * x[0]) * std::sin(3 * M_PI * x[1]) *
        std::sin(4 * M_PI * x[2])}},
      {"heat 0",
       std::make_unique<TestNonconstantHeatSource>(anyRegistration(), "q", 0),
       heatEquation,
       {0}},
      {"heat 9",
       std::make_unique<TestNonconstantHeatSource>(anyRegistration(), "q", 9),
       heatEquation,
       {0}},
      {"heat in T 4",
       std::make_unique<TestNonlinearHeatSource>(anyRegistration(), "q", 4),
       heatEquation,
       {2}},
      {"heat in T 4 by differences",
       std::make_unique<TestNonlinearHeatSourceNoDeriv>(anyRegistration(), "q", 4),
       heatEquation,
       {2}},
      {"heat in T -1",
       std::make_unique<TestNonlinearHeatSource>(anyRegistration(), "q", -1),
       heatEquation,
       {0}},
      {"weight",
       std::make_unique<ForceDensity>(anyRegistration(), "g", 0, 0, -9.81),
       forceBalance,
       {0, 0, -9.81}},
      {"force 2 at rest",
       std::make_unique<TestNonconstantForceDensity>(anyRegistration(), "f", 2),
       forceBalance,
       {(13 * M_PI * M_PI + 0.25) * std::exp(-0.25) * std::sin(2 * M_PI * x[0]) *
            std::sin(3 * M_PI * x[1]),
        (5 * M_PI * M_PI + 2.25) * std::exp(-0.75) * std::sin(M_PI * x[0]) *
            std::sin(2 * M_PI * x[1]),
        0}},
      {"force 6",
       std::make_unique<TestNonconstantForceDensity>(anyRegistration(), "f", 6),
       forceBalance,
       {0, 0, 0}},
      {"force in u 3",
       std::make_unique<TestNonlinearForceDensity>(anyRegistration(), "f", 3),
       forceBalance,
       {-4, -5, 0}},
      {"force in u 3 by differences",
       std::make_unique<TestNonlinearForceDensityNoDeriv>(anyRegistration(), "f", 3),
       forceBalance,
       {-4, -5, 0}},
      {"force in u 5",
       std::make_unique<TestNonlinearForceDensity>(anyRegistration(), "f", 5),
       forceBalance,
       {0, 0, 0}},
  };
  for (const auto& [label, property, equation, force] : cases) {
    const SmallSystem system = contributions(*property, equation);
    const std::span<const double> values = system.forceVector();
    EXPECT_LT((DoubleVec(std::vector<double>(values.begin(), values.end())) - force).norm(), 1e-12)
        << label;
    // A source may not write to the blocks that multiply unknowns or their rates. Its force
    // derivative is left out of this check, as the nonlinear ones have one.
    EXPECT_TRUE(system.stiffness.empty() && system.damping.empty() && system.mass.empty());
  }
}

TEST_F(Sources, AnalyticDerivativesOfTheNonlinearSources) {
  setField(*mesh, temperature, [](const Coord3D&, int) { return 1; });
  setField(*mesh, displacement, [](const Coord3D&, int) { return 0; });
  const ElementEvaluator at = point();

  const TestNonlinearHeatSource heat(anyRegistration(), "q", 4);
  const SmallSystem heated = contributions(heat, heatEquation);
  const TestNonlinearForceDensity force(anyRegistration(), "f", 3);
  const SmallSystem forced = contributions(force, forceBalance);
  for (int node : allNodes(at)) {
    const double N = at.shapeValues()[node];
    // The interpolated temperature changes by N when this node's value changes by 1, so the slope
    // 6 at T = 1 appears as 6 N in the node's column.
    EXPECT_DOUBLE_EQ(entry(heated.force_deriv, at, temperature, 0, 0, node), 6 * N);
    const Coord3D diagonal(-4, -10, 0);
    for (int e = 0; e < 3; ++e) {
      for (int c = 0; c < 3; ++c) {
        // The force on each axis depends on that axis's displacement alone. Off the diagonal the
        // check passes whether a zero was stored or nothing was written.
        EXPECT_DOUBLE_EQ(entry(forced.force_deriv, at, displacement, e, c, node),
                         e == c ? diagonal[e] * N : 0);
      }
    }
  }
}

}  // namespace
}  // namespace zem
