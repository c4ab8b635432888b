// Whole solves, against answers from outside.
#include <cmath>

#include <gtest/gtest.h>

#include "engine/subproblem/bdyanalysis.h"
#include "support/expecterror.h"
#include "support/solvefixtures.h"

namespace zem {
namespace {

TEST(Solve, CompositeAgreesWithIndependentSolvers) {
  const struct {
    int order;
    double conductivity, stiffness;
  } references[] = {{2, 1.3031764243, 1.9696307614}, {1, 1.3309083462, 2.0920758477}};
  for (const auto [order, conductivity, stiffness] : references) {
    const Composite cube(8, order);
    const auto energyOf = [&](const Unknown& unknown) {
      Analysis analysis = cube.stretched(unknown);
      analysis.assemble();
      // Solved more tightly than the 1e-8 of the comparison, so that the solver's own error does
      // not decide it.
      analysis.solve(1e-10);
      return analysis.energy();
    };
    EXPECT_NEAR(energyOf({cube.temperature, cube.heatEquation}), conductivity, 1e-8);
    // energy() is positive for conduction but negative for elasticity, hence the minus sign.
    EXPECT_NEAR(energyOf({cube.displacement, cube.forceBalance}), -stiffness, 1e-8);
  }
}

TEST(Solve, LayersInSeriesCarryTheHarmonicMean) {
  const Composite cube(4, 2, [](const Coord3D& p) { return p[0] > 0.5; });
  Analysis heat = cube.stretched({cube.temperature, cube.heatEquation});
  heat.assemble();
  heat.solve();

  // Two layers of thickness 0.5 with conductivities 1 and 10 in series: 2 / 1.1 is about 1.818.
  const double mean = 2 / (1 + 1 / 10.0);
  const auto outflow = [&](int axis, bool upper) {
    return integrateFlux(*cube.mesh, cube.heatFlux, addSide(*cube.mesh, axis, upper)).values()[0];
  };
  // The temperature rises along x, so heat leaves through the lower side and enters through the
  // upper one.
  EXPECT_NEAR(outflow(0, false), mean, 1e-9);
  EXPECT_NEAR(outflow(0, true), -mean, 1e-9);
  EXPECT_NEAR(outflow(1, true), 0, 1e-9);
  // The drop over the first layer is the flux times 0.5 / 1, about 0.909. The side along the
  // layers then averages 0.455 over one half and 0.955 over the other, 0.705 in all.
  const double atInterface = mean / 2;
  EXPECT_NEAR(averageField(*cube.mesh, cube.temperature, addSide(*cube.mesh, 2, true)).values()[0],
              (atInterface / 2 + (atInterface + 1) / 2) / 2, 1e-9);
}

struct JitteredSolve : testing::Test, StandardQuantities, TestMaterial, JitteredMesh {
  JitteredSolve() {
    addConductivity(*this, 2);
    addElasticity(*this, 1, 1);
    for (Element* element : mesh->elements()) mesh->setMaterial(*element, &material);
  }

  const double area = awkwardBox[1] * awkwardBox[2];
  const Region left = plane(0, 0), right = plane(0, awkwardBox[0]);
};

TEST_F(JitteredSolve, UnitTractionPassesThePatchTest) {
  Analysis bar(*mesh, {{displacement, forceBalance}});
  // Holding each component on its own plane stops rigid motions but lets the bar contract
  // sideways, so the stress stays uniaxial.
  for (int i = 0; i < 3; ++i) bar.fix(displacement, i, plane(i, 0), 0);
  const FaceSet end = addSide(*mesh, 0, true);
  bar.load(stress, end, "(nx, ny, nz)");
  bar.assemble();
  bar.solve();

  // With both elastic constants 1 and a trace of 0.2, the axial stress is 0.2 + 2 * 0.4 = 1 and
  // the lateral one 0.2 - 2 * 0.1 = 0.
  const Coord3D strain(0.4, -0.1, -0.1);
  for (int i = 0; i < 3; ++i) {
    EXPECT_LT(nodalError(*mesh, displacement, i, [&](auto p) { return strain[i] * p[i]; }), 1e-9);
    EXPECT_NEAR(integrateFlux(*mesh, stress, end).values()[i], i == 0 ? area : 0, 1e-8);
  }
  // energy() is minus the stress times the strain over the volume, so half of it, reversed, is the
  // stored density 1 * 0.4 / 2.
  EXPECT_NEAR(-bar.energy() / 2 / (area * awkwardBox[0]), 0.2, 1e-9);
}

TEST_F(JitteredSolve, ReversedFacesTurnTheNormalOfAConditionButNotOfAnIntegral) {
  const FaceSet end = addSide(*mesh, 0, true);
  FaceSet reversed(mesh.get());
  for (const auto& part : end.parts()) reversed.add(*part.element, true);
  Analysis heat(*mesh, {{temperature, heatEquation}});
  heat.system->set_time(3);
  heat.fix(temperature, 0, left, 0);
  // On the reversed faces nx is -1, so at time 3 the prescribed outward flux is -3. With a
  // conductivity of 2 this gives a slope of 1.5; an unturned normal would give -1.5.
  heat.load(heatFlux, reversed, "(t * nx,)");
  heat.assemble();
  heat.solve();

  EXPECT_LT(nodalError(*mesh, temperature, 0, [](auto p) { return 1.5 * p[0]; }), 1e-9);
  // Still the flux along the outward normal; following the reversed faces would change its sign.
  EXPECT_NEAR(integrateFlux(*mesh, heatFlux, reversed).values()[0], -3 * area, 1e-8);
}

TEST_F(JitteredSolve, FloatingEndSpreadsAPointForce) {
  Analysis heat(*mesh, {{temperature, heatEquation}});
  heat.fix(temperature, 0, left, 0);
  // A profile of 0 makes the whole end share one temperature, so a force at one node acts like a
  // uniform flux of 6, and the slope is 6 / 2 = 3.
  heat.tie(temperature, 0, right, [](const Coord3D&) { return 0; });
  const FuncNode& node = *addSide(*mesh, 0, true).getNodes().back();
  applyForceBC(*heat.system, heatEquation, node, 0, -6 * area);
  heat.assemble();
  heat.solve();
  EXPECT_LT(nodalError(*mesh, temperature, 0, [](auto p) { return 3 * p[0]; }), 1e-9);
}

TEST_F(JitteredSolve, SlavesOfAFixedMasterFollowItsValueAndTheirProfile) {
  const auto exact = [](const Coord3D& p) { return 5 + 2 * p[0] - p[1] + 3 * p[2]; };
  const auto onSurface = [](const Coord3D& p) {
    return std::ranges::any_of(std::array{0, 1, 2},
                               [&](int i) { return p[i] == 0 || p[i] == awkwardBox[i]; });
  };
  Analysis heat(*mesh, {{temperature, heatEquation}});
  // A start value that differs from the answer shows up any node that the solve leaves unwritten.
  setField(*mesh, temperature, [](const Coord3D&, int) { return 7; });
  heat.fix(
      temperature, 0, [](const Coord3D& p) { return norm2(p) == 0; }, 5);
  // The master at the origin has the value 5, which is also the profile there. A linear field
  // conducts without sources, so the interior nodes must follow it too.
  heat.tie(temperature, 0, onSurface, exact);
  heat.assemble();
  heat.solve();
  EXPECT_LT(nodalError(*mesh, temperature, 0, exact), 1e-8);
}

TEST_F(JitteredSolve, BoundaryMeasurementsOfDegenerateSets) {
  setField(*mesh, temperature, [](const Coord3D&, int) { return 1; });
  const FaceSet none(mesh.get()), side = addSide(*mesh, 0, false);
  EXPECT_EQ(integrateFlux(*mesh, stress, none).valuePtr()->value_list(), DoubleVec(3));
  // The mean over no faces is 0 / 0, while the integral above is a plain zero vector.
  EXPECT_TRUE(std::isnan(averageField(*mesh, temperature, none).values()[0]));

  // Takes away the bulk element in which the flux of this face would be evaluated.
  static_cast<FaceBoundaryElement*>(side.parts()[0].element)->setFrontBulk(nullptr);
  EXPECT_ERROR(integrateFlux(*mesh, heatFlux, side), ErrSetupError,
               "The face has no bulk element.");
  EdgeSet edges(mesh.get());
  edges.add(mesh->getElement(0), false);
  EXPECT_ERROR(integrateFlux(*mesh, heatFlux, edges), ErrSetupError,
               "A flux can only be integrated over faces.");
}

}  // namespace
}  // namespace zem
