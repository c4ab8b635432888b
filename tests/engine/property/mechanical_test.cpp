// Eigenstrains, viscosity, large strains and nonlinear laws, in the solves that they serve.
#include <cmath>

#include <gtest/gtest.h>

#include "engine/IO/propertyoutput.h"
#include "engine/linalg/diagpre.h"
#include "engine/property/elasticity/largestrain.h"
#include "engine/property/elasticity/nonlinearelasticity.h"
#include "engine/property/elasticity/viscoelasticity.h"
#include "engine/property/stressfreestrain/stressfreestrain.h"
#include "engine/property/thermalexpansion/thermalexpansion.h"
#include "support/expecterror.h"
#include "support/solvefixtures.h"

namespace zem {
namespace {

// The order is xx, yy, zz, yz, xz, xy; the span must hold at least six values.
SymTensor tensorOf(std::span<const double> v) { return {v[0], v[1], v[2], v[3], v[4], v[5]}; }
double distance(const OutputValue& actual, const SymTensor& expected) {
  return (tensorOf(actual.values()) - expected).magnitude();
}

/// On the surface of the box from 0 to that corner.
Region surface(const Coord3D& corner) {
  // The corner is captured by copy, so the region may outlive its argument. The comparisons are
  // exact, without a tolerance, so a node counts only if its coordinate is exactly 0 or that of
  // the corner.
  return [=](const Coord3D& p) {
    return std::ranges::any_of(std::array{0, 1, 2},
                               [&](int i) { return p[i] == 0 || p[i] == corner[i]; });
  };
}

/// Makes the matrices of a system, as the solver of the application layer would, for views.
void buildViews(Analysis& analysis) {
  // Both users call this after assemble() and before they ask for a matrix, a right-hand side or a
  // residual, and again after every new assembly. The last step takes the current degrees of
  // freedom, because the fixed values add to the right-hand side.
  analysis.system->build_submatrix_maps();
  analysis.system->cleanmaps();
  analysis.system->build_MCK_maps();
  analysis.system->find_fix_bndy_rhs(analysis.subproblem->get_meshdofs());
}

/// A body of Lamé constants 1 and 1, so c11 = 3 and c12 = 1, on the jittered mesh.
struct Mechanics : testing::Test, StandardQuantities, TestMaterial, JitteredMesh {
  Mechanics() {
    addElasticity(*this, 1, 1);
    // An element contributes through its material, so each one gets it before an Analysis
    // assembles.
    for (Element* element : mesh->elements()) mesh->setMaterial(*element, &material);
  }

  /// Adds a property that contributes to the stress, and needs those fields.
  template <class Kind, class... Arguments>
  Kind& addStressing(const std::vector<const Field*>& fields, Arguments&&... arguments) {
    // The flux registration puts the property into the force balance, and the two outputs let its
    // share of the energy and strain be read. The list of fields is empty for a property that
    // depends on none.
    Kind& property = add<Kind>(std::forward<Arguments>(arguments)...);
    for (const Field* field : fields) property.require_field(*field);
    material.registerFlux(property, stress);
    for (const char* output : {"Energy", "Strain"}) material.registerOutput(property, output);
    return property;
  }

  /// A subproblem of the displacement, in which the temperature is given.
  Analysis mechanical() {
    auto part = std::make_unique<CEntireMeshSubProblem>();
    part->set_mesh(mesh.get());
    // Temperature has no equation in this analysis, so it is defined by hand and then given the
    // value 7 everywhere. It serves as data for the expansion and is never solved for.
    part->define_field(temperature);
    setField(*mesh, temperature, [](const Coord3D&, int) { return 7; });
    return Analysis(*mesh, {{displacement, forceBalance}}, std::move(part));
  }

  OutputValue output(const PropertyOutputRegistration& kind, const std::string& parameters) const {
    const ElementEvaluator at = point();
    return kind.instantiate(python(parameters))
        .evaluate(*mesh, at.element(), *kind.initializer(), std::array{at.mastercoord()})[0];
  }
  ElementEvaluator point() const { return {*mesh, mesh->getElement(7), MasterCoord(.1, .2, .3)}; }

  const ScalarPropertyOutputInit zero;
  const POInitGeometricStrain geometric;
  const PropertyOutputRegistration energy{"Energy", &zero}, strain{"Strain", &geometric};
};

/// With T0 = 2 and T = 7, both take on the eigenstrain 0.05 I.
struct Eigenstrained : Mechanics, testing::WithParamInterface<int> {
  Eigenstrained() {
    // The front property is the elasticity that Mechanics added first. Without its registration
    // the total energy would hold only the terms of the eigenstrain.
    material.registerOutput(*properties.front(), "Energy");
    if (GetParam() == 0) {
      // 0.01 * (7 - 2) = 0.05, the strain that the other branch is given directly. Both parameters
      // can therefore share nearly all expectations.
      addStressing<IsotropicThermalExpansion>({&temperature}, "ThermalExpansion", "a", 0.01, 2.0);
    } else {
      addStressing<IsotropicStressFreeStrain>({}, "StressFreeStrain", "e", 0.05);
    }
  }
  OutputValue strainOfType(const char* type) const {
    return output(strain, std::string("dict(type=Object(name=lambda: '") + type + "'))");
  }
  double totalEnergy() const {
    return output(energy, "dict(etype=Object(name='Total'))").values()[0];
  }
};

TEST_P(Eigenstrained, ClampedItIsStressedByFiveTimesTheEigenstrain) {
  Analysis clamped = mechanical();
  for (int i = 0; i < 3; ++i) clamped.fix(displacement, i, surface(awkwardBox), 0);
  clamped.assemble();
  clamped.solve();
  for (int i = 0; i < 3; ++i) {
    EXPECT_LT(nodalError(*mesh, displacement, i, [](auto) { return 0; }), 1e-10);
  }
  // C : e0 has the normal components 3 * 0.05 + 0.05 + 0.05 = 0.25. The total strain is held at
  // zero, so the stress is minus that.
  EXPECT_LT(distance(stress.output(point()), {-0.25, -0.25, -0.25, 0, 0, 0}), 1e-10);
  // (ε - e0) : C : (ε - e0) / 2, with ε = 0 and C : e0 = 0.25 I.
  EXPECT_NEAR(totalEnergy(), 0.25 * 0.05 * 3 / 2, 1e-12);
}

TEST_P(Eigenstrained, FreeItTakesOnTheEigenstrainWithoutStress) {
  Analysis free = mechanical();
  // Sliding planes remove the rigid motions and hinder no expansion, so the body reaches u = 0.05
  // x with no elastic strain left.
  for (int i = 0; i < 3; ++i) free.fix(displacement, i, plane(i, 0), 0);
  free.assemble();
  free.solve();
  for (int i = 0; i < 3; ++i) {
    EXPECT_LT(nodalError(*mesh, displacement, i, [&](auto p) { return 0.05 * p[i]; }), 1e-10);
  }
  EXPECT_LT(distance(stress.output(point()), {}), 1e-10);
  EXPECT_NEAR(totalEnergy(), 0, 1e-12);
  EXPECT_LT(distance(strainOfType("Elastic"), {}), 1e-10);
  EXPECT_LT(distance(strainOfType("Geometric"), 0.05 * SymTensor::identity()), 1e-10);
  // Only the expansion reports its eigenstrain as thermal; the stress-free strain leaves that
  // output at zero.
  const double thermal = GetParam() == 0 ? 0.05 : 0;
  EXPECT_LT(distance(strainOfType("Thermal"), thermal * SymTensor::identity()), 1e-12);
}

INSTANTIATE_TEST_SUITE_P(ThermalAndStressFree, Eigenstrained, testing::Values(0, 1));

TEST_F(Mechanics, ACrystalsEigenstrainIsTurned) {
  const SymTensor along{0.5, 0, 0, 0, 0, 0}, across{0, 0.5, 0, 0, 0, 0};
  const auto& free = add<AnisotropicStressFreeStrain>("StressFreeStrain", "e", along);
  const auto& thermal = add<AnisotropicThermalExpansion>("ThermalExpansion", "a", along, 1.0);
  // A quarter turn about z carries the x axis to y, so 0.5 moves from the first component to the
  // second in both tensors.
  add<OrientationProp>("Orientation", "o", std::make_shared<COrientAxis>(M_PI / 2, 0, 0, 1));
  prepare(*mesh);
  EXPECT_LT((free.stressfreestrain(point()) - across).magnitude(), 1e-15);
  EXPECT_LT((thermal.expansiontensor(point()) - across).magnitude(), 1e-15);
}

TEST_F(Mechanics, AnEigenstrainNeedsAnElasticity) {
  TestMaterial alone;
  auto& thermal = alone.add<IsotropicThermalExpansion>("ThermalExpansion", "a", 0.01, 2.0);
  EXPECT_THROW(alone.prepare(*mesh), ErrNoSuchProperty);
  SmallSystem system(6, point().ndof());
  // After the failed prepare the property can still be called, and it has to name the missing
  // elasticity. A flux that it does not serve is refused with a different error.
  EXPECT_ERROR(thermal.flux_offset(point(), stress, 0, system), ErrPropertyMissing,
               R"(Property "a" in Material "material" requires a Property of class "Elasticity")");
  EXPECT_ERROR(thermal.flux_offset(point(), heatFlux, 0, system), ErrProgrammingError,
               "Unexpected flux.");

  ListedSubProblem part;
  // The expansion couples the force balance to the temperature, but nothing couples them the other
  // way. The matrix is nonsymmetric only when both are active.
  const std::pair<std::vector<const IdentifiedObject*>, bool> symmetric[] = {
      {{&forceBalance, &temperature}, false}, {{&forceBalance}, true}, {{&temperature}, true}};
  for (const auto& [listed, expected] : symmetric) {
    part.listed = listed;
    EXPECT_EQ(thermal.is_symmetric_K(part), expected);
  }
}

/// Kelvin and Voigt's solid: stiffness C and viscosity τ C, under unit traction on x = 0.1.
TEST_F(Mechanics, AViscousBarCreepsTowardsItsElasticStrain) {
  // Young's modulus is μ (3 λ + 2 μ) / (λ + μ) = 5 / 2 = 2.5 for Lamé constants 1 and 1, so unit
  // traction ends at the strain 1 / 2.5 = 0.4.
  const double tau = 0.5, dt = 0.1, elastic = 0.4;
  // A viscosity that is exactly τ times the stiffness makes the lateral strains relax at the same
  // rate as the axial one, so the single number strain describes the whole motion.
  add<ViscoElasticityProp>("Viscosity", "g", Cijkl::isotropic(3 * tau, tau));
  material.registerFlux(*properties.back(), stress);
  Analysis bar(*mesh, {{displacement, forceBalance}});
  for (int i = 0; i < 3; ++i) bar.fix(displacement, i, plane(i, 0), 0);
  // The traction is the outward normal itself, a pull of size one.
  bar.load(stress, addSide(*mesh, 0, true), "(nx, ny, nz)");
  bar.assemble();
  buildViews(bar);

  // Backward Euler: (C + dt K) u' = C u + dt f.
  const SparseMat K = bar.system->K_MCK(), C = bar.system->C_MCK();
  // Cloned because C is still needed unchanged for the right-hand side of each step, while A is
  // added to.
  SparseMat A = C.clone();
  A += dt * K;
  const DoubleVec f = bar.system->rhs_MCK();
  DoubleVec u = bar.system->get_unknowns_MCK(bar.subproblem->get_meshdofs());
  double strain = 0;
  for (int step = 1; step <= 10; ++step) {
    DoubleVec b = C * u;
    b += f * dt;
    solveCG(A, b, DiagPreconditionerCore(A), 2000, 1e-13, u);
    // The solver's vector holds only the free unknowns. They are merged into the full set of
    // degrees of freedom and written to the mesh, where nodalError and the stress output read
    // them.
    bar.subproblem->set_meshdofs(bar.system->set_unknowns_MCK(u, bar.subproblem->get_meshdofs()));
    // The same backward Euler step for the scalar law τ ε' + ε = 0.4, so mesh and formula agree to
    // solver accuracy, time step error included. The first steps give 0.04 / 0.6 = 0.0667 and then
    // 0.0733 / 0.6 = 0.1222.
    strain = (tau * strain + dt * elastic) / (tau + dt);
    EXPECT_LT(nodalError(*mesh, displacement, 0, [&](auto p) { return strain * p[0]; }), 1e-10)
        << step;
  }
  // The ten steps reach t = 1. Backward Euler gives 0.4 (1 - (5/6)^10) = 0.3354 against the exact
  // 0.3459, so the tolerance of 0.02 allows for the time step and not for the solver.
  EXPECT_NEAR(strain, elastic * (1 - std::exp(-1 / tau)), 0.02);
  // The flux's value holds the elastic stress alone.
  EXPECT_NEAR(stress.output(point()).values()[0], 2.5 * strain, 1e-9);
}

/// Entry (i, j) of the gradient of u = (R - 1) x is R(i, j) - δij.
Matrix3 rigidTurn() { return COrientAxis(0.8, 1, 2, 2).rotation() - Matrix3::identity(); }

struct Strained : MaterialMesh, testing::Test {
  void setGradient(const Matrix3& g) {
    setField(*mesh, displacement, [&](const Coord3D& p, int c) { return (g * p)[c] + 5; });
  }
  SymTensor stressOf(const FluxProperty& property) const {
    // The system must be new for each call, since properties add to what it holds.
    SmallSystem system(6, point().ndof());
    property.flux_value(point(), stress, 0, system);
    return tensorOf(system.fluxVector());
  }
};

TEST_F(Strained, ALargeStrainFollowsGreensStrain) {
  auto& large = add<CIsoLargeStrainElasticity>("Elasticity", PyRef(), "c", Cijkl::isotropic(3, 1));
  const CIsoElasticityProp small(anyRegistration(), PyRef(), "c", Cijkl::isotropic(3, 1));
  // A rigid turn has RᵀR = 1 and so no Green strain, which leaves stress and energy at zero. The
  // small-strain law takes the symmetric part of R - 1 for a strain and must give a false stress.
  setGradient(rigidTurn());
  EXPECT_LT(stressOf(large).magnitude(), 1e-12);
  EXPECT_GT(stressOf(small).magnitude(), 0.1);
  const ScalarPropertyOutputInit zero;
  const PropertyOutputRegistration energy("Energy", &zero);
  material.registerOutput(large, "Energy");
  EXPECT_NEAR(energy.instantiate(python("dict(etype=Object(name='Total'))"))
                  .evaluate(*mesh, point().element(), zero, std::array{point().mastercoord()})[0]
                  .values()[0],
              0, 1e-12);

  // Green's strain along x is 0.3 + 0.09 / 2 = 0.345, which gives the stresses 3 * 0.345 = 1.035
  // along x and 0.345 along y and z.
  const double a = 0.3, e = a + a * a / 2;
  setGradient({{a, 0, 0}, {}, {}});
  EXPECT_LT((stressOf(large) - SymTensor(3 * e, e, e, 0, 0, 0)).magnitude(), 1e-12);
  EXPECT_FALSE(large.is_symmetric_K(subproblem));
}

TEST_F(Strained, TheTestLawsHaveTheirStresses) {
  // With a = 0.7 the axial stress is 0.343 + 0.7 = 1.043. The shear entries tell the laws apart:
  // law 1 uses the sum of both off-diagonal gradients, -0.4 + 0.5 = 0.1, while law 2 uses du_x/dy
  // = -0.4 alone.
  const double a = 0.7, b = -0.4;
  const struct {
    int test;
    Matrix3 gradient;
    SymTensor stress;
  } cases[] = {
      {1, {{a, 0, 0}, {}, {}}, {a * a * a + a, 0, 0, 0, 0, 0}},
      {1, {{0, b, 0}, {0.5, 0, 0}, {}}, {0, 0, 0, 0, 0, b + 0.5}},
      {2, {{a, 0, 0}, {}, {}}, {a * a * a + a, 0, a / 20, 0, a / 20, 0}},
      {2, {{0, b, 0}, {0.5, 0, 0}, {}}, {0, 0, 0, 0, 0, b}},
      {2, {}, {}},
      {3, {{a, 0, 0}, {}, {}}, {}},
      {-1, {{a, 0, 0}, {}, {}}, {}},
  };
  for (const auto& [test, gradient, expected] : cases) {
    setGradient(gradient);
    const TestGeneralNonlinearElasticity analytic(anyRegistration(), "s", test);
    const TestGeneralNonlinearElasticityNoDeriv plain(anyRegistration(), "s", test);
    EXPECT_LT((stressOf(analytic) - expected).magnitude(), 1e-12) << test;
    // Exact equality is intended: the two classes must compute the same stress and may differ only
    // in how its derivative is found.
    EXPECT_EQ(stressOf(plain), stressOf(analytic));
    EXPECT_FALSE(plain.constant_in_space());
  }
}

/// Newton's method on a unit cube stretched along x by its faces, of which the exact answer is the
/// uniform stretch. Returns the norm of the residual before each step.
std::vector<double> newtonResiduals(int test, bool analytic) {
  const Composite cube(2, 2);
  TestMaterial body;
  // The two branches have different types. The cast to the common base gives the conditional
  // expression one reference type, and the second branch converts to it.
  auto& law = analytic ? static_cast<FluxProperty&>(
                             body.add<TestGeneralNonlinearElasticity>("Elasticity", "s", test))
                       : body.add<TestGeneralNonlinearElasticityNoDeriv>("Elasticity", "s", test);
  law.require_field(cube.displacement);
  body.material.registerFlux(law, cube.stress);
  for (Element* element : cube.mesh->elements()) cube.mesh->setMaterial(*element, &body.material);

  Analysis stretch(*cube.mesh, {{cube.displacement, cube.forceBalance}});
  const Region onSurface = surface({1, 1, 1});
  // All components are fixed at zero on the whole surface, then the x values there are overwritten
  // with 0.6 x. The inner nodes stay free for Newton's method to find.
  for (int i = 0; i < 3; ++i) stretch.fix(cube.displacement, i, onSurface, 0);
  for (const FuncNode* node : cube.mesh->funcnodes()) {
    if (onSurface(node->position())) {
      cube.displacement.setvalue(*cube.mesh, *node, 0, 0.6 * node->position()[0]);
    }
  }
  // The Jacobian and the residual are requested before the first assembly, which would otherwise
  // have no reason to build them.
  stretch.solver = CNonlinearSolver(true);
  stretch.solver.requireJacobian(true);
  stretch.solver.requireResidual(true);

  std::vector<double> residuals;
  // The matrices are assembled anew at every step because they depend on the current displacement.
  // The residual is stored before the test for convergence, so the last entry is the converged one
  // and the vector is never empty. Without convergence the loop ends after 12 entries.
  for (int step = 0; step < 12; ++step) {
    stretch.assemble();
    buildViews(stretch);
    const DoubleVec r = stretch.system->static_residual_MCK();
    residuals.push_back(r.norm());
    if (r.norm() < 1e-13) break;
    const SparseMat J = stretch.system->J_MCK();
    DoubleVec dx(r.size());
    // Solves J dx = -r. BiCGStab is used and not conjugate gradients, since J need not be
    // symmetric: the shear of law 2 depends on only one of the two off-diagonal gradients.
    solveBiCGStab(J, r * -1, DiagPreconditionerCore(J), 2000, 1e-15, dx);
    DoubleVec dofs = stretch.subproblem->get_meshdofs();
    DoubleVec x = stretch.system->get_unknowns_MCK(dofs);
    x += dx;
    // Only the free unknowns change; the stretched surface values pass through dofs as they were.
    stretch.subproblem->set_meshdofs(stretch.system->set_unknowns_MCK(x, dofs));
  }
  // A failure here is recorded but does not stop the function, so the residuals still reach the
  // caller.
  EXPECT_LT(nodalError(*cube.mesh, cube.displacement, 0, [](auto p) { return 0.6 * p[0]; }), 1e-10);
  return residuals;
}

// Once it is near, each residual is at most about the square of the last, until rounding.
TEST(Newton, ConvergesQuadraticallyOnANonlinearPair) {
  for (const int test : {1, 2}) {
    // The matrix without analytic derivatives has to meet the same quadratic bound as the analytic
    // one.
    for (const bool analytic : {true, false}) {
      const std::vector<double> r = newtonResiduals(test, analytic);
      EXPECT_LT(r.back(), 1e-13) << test;
      // Eight residuals mean at most seven Newton steps. A run that did not converge would have 12
      // and fail here as well.
      EXPECT_LE(r.size(), 8u) << test;
      for (std::size_t k = 0; k + 1 < r.size(); ++k) {
        // Early steps, far from the solution, are exempt, and so are residuals at rounding level.
        // For example, a residual of 0.05 must be followed by one below 2 * 0.0025 = 0.005.
        if (r[k] < 0.1 && r[k + 1] > 1e-14) {
          EXPECT_LT(r[k + 1], 2 * r[k] * r[k]) << test << k;
        }
      }
    }
  }
}

}  // namespace
}  // namespace zem
