/*
 * Checks linear and nonlinear heat conductivities at a single point, without a solve. A test
 * imposes a linear temperature, reads the heat flux through a small system and compares it with a
 * closed form. The flux matrix is held against the one that the base class makes from differences
 * of the value, so an error in a derivative shows even where the flux is right.
 */
#include "engine/property/heatconductivity/heatconductivity.h"

#include <gtest/gtest.h>

#include "engine/property/color/color.h"
#include "engine/property/heatconductivity/nonlinearheatconductivity.h"
#include "support/expecterror.h"
#include "support/materialfixtures.h"
#include "support/propertydoubles.h"

namespace zem {
namespace {

struct Conduction : MaterialMesh, testing::Test {
  // The temperature must be listed as active, since the flux matrices are taken with respect to
  // its degrees of freedom.
  Conduction() { subproblem.listed = {&temperature}; }

  Coord3D fluxOf(const FluxProperty& property) const {
    SmallSystem system(3, point().ndof());
    property.flux_value(point(), heatFlux, 0, system);
    return Coord3D::generate([&](int i) { return system.fluxVector()[i]; });
  }
  /// How far its matrix is from the differences of its value.
  double matrixError(const FluxProperty& property) const {
    const ElementEvaluator at = point();
    SmallSystem own(3, at.ndof()), differences(3, at.ndof());
    property.flux_matrix(at, allNodes(at), heatFlux, 0, own);
    // Naming the base class avoids virtual dispatch; a plain call would compare the override with
    // itself.
    property.FluxProperty::flux_matrix(at, allNodes(at), heatFlux, 0, differences);
    return relativeError(own.stiffness, differences.stiffness);
  }
  void setGradient(const Coord3D& g) {
    setField(*mesh, temperature, [&](const Coord3D& p, int) { return 1 + dot(g, p); });
  }

  const SymTensor crystal{1, 2, 3, 0.1, 0.2, 0.3};
};

TEST_F(Conduction, HeatRunsDownTheGradient) {
  const auto& property = add<IsoHeatConductivity>("Conductivity", "k", 2);
  prepare(*mesh);
  EXPECT_LT(matrixError(property), 1e-9);
  // Minus 2 times (3, 0, -1) is (-6, 0, 2).
  setGradient({3, 0, -1});
  EXPECT_LT(norm(fluxOf(property) - Coord3D(-6, 0, 2)), 1e-12);

  SmallSystem system(6, point().ndof());
  EXPECT_ERROR(property.flux_matrix(point(), oneNode(0), stress, 0, system), ErrProgrammingError,
               "Unexpected flux");
}

TEST_F(Conduction, TheTensorTurnsWithTheOrientationAtThePoint) {
  const auto& property = add<AnisoHeatConductivity>("Conductivity", "k", crystal);
  add<Twisted>("Orientation");
  prepare(*mesh);
  EXPECT_LT(matrixError(property), 1e-9);
  const Coord3D g(3, 1, -1);
  setGradient(g);
  const Matrix3 r = Twisted::at(point().position());
  // The product g * r takes the gradient into the crystal's frame, and r takes the result back.
  // The flux is minus that vector, so the two are added and must cancel.
  EXPECT_LT(norm(fluxOf(property) + r * (crystal * (g * r))), 1e-12);
}

TEST_F(Conduction, AMissingOrientationIsAnError) {
  auto& property = add<AnisoHeatConductivity>("Conductivity", "k", crystal);
  EXPECT_THROW(prepare(*mesh), ErrNoSuchProperty);
  // Calling precompute directly does not throw, so the flux itself has to report the missing
  // orientation.
  property.precompute(*mesh);
  EXPECT_THROW(fluxOf(property), ErrPropertyMissing);

  add<ColorProp>("Orientation", "impostor", CColor());
  EXPECT_THROW(prepare(*mesh), ErrPropertyMissing);
  // Takes away the impostor, the last property added, so that the real orientation is the only
  // one.
  properties.pop_back();

  add<Twisted>("Orientation");
  prepare(*mesh);
  // The orientation goes after a successful prepare. The flux must notice this and not use what it
  // found before.
  properties.pop_back();
  EXPECT_ERROR(fluxOf(property), ErrPropertyMissing,
               R"(Property "k" in Material "material" requires a Property of class "Orientation")");
}

TEST_F(Conduction, TheNonlinearLawsHaveTheirValuesAndDerivatives) {
  setGradient({3, 2, 1});
  const double a = std::atan(1);
  // Law 3 is minus the arctangent of each component of the gradient (3, 2, 1). Numbers that name
  // no law, such as -1, give no flux.
  const std::pair<int, Coord3D> cases[] = {{1, {-12, -2.64, 0}},
                                           {2, {-30.05, -10.05, -0.25 - a}},
                                           {3, {-std::atan(3), -std::atan(2), -a}},
                                           {4, {}},
                                           {-1, {}}};
  for (const auto& [test, expected] : cases) {
    const TestNonlinearHeatConductivity analytic(anyRegistration(), "k", test);
    const TestNonlinearHeatConductivityNoDeriv plain(anyRegistration(), "k", test);
    EXPECT_LT(norm(fluxOf(analytic) - expected), 1e-10) << test;
    EXPECT_EQ(fluxOf(plain), fluxOf(analytic));
    // A law without a flux leaves no scale for a relative error of its matrix.
    if (expected == Coord3D()) continue;
    EXPECT_LT(matrixError(analytic), 1e-6) << test;
  }
}

}  // namespace
}  // namespace zem
