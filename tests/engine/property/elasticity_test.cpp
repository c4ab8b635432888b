/*
 * Holds elastic properties to hand-worked stresses, strains, energies and moduli. The tests impose
 * a displacement or a temperature on the mesh of the fixture and read a flux, an output or a
 * modulus at one point; nothing is solved. Most expected numbers rest on the medium with c11 = 3
 * and c12 = 1, whose shear modulus is (3 - 1) / 2 = 1.
 */
#include "engine/property/elasticity/elasticity.h"

#include <gtest/gtest.h>

#include "engine/IO/propertyoutput.h"
#include "engine/material/cstrain.h"
#include "support/materialfixtures.h"

namespace zem {
namespace {

struct Elastic : MaterialMesh, testing::Test {
  void setGradient(const Matrix3& g) {
    // The added 5 is a rigid translation: strains and stresses must ignore it, and
    // computeDisplacement must show it.
    setField(*mesh, displacement, [&](const Coord3D& p, int c) { return (g * p)[c] + 5; });
  }
  OutputValue evaluate(const PropertyOutputRegistration& kind, const char* parameters) const {
    return kind.instantiate(python(parameters))
        .evaluate(*mesh, mesh->getElement(3), *kind.initializer(), std::array{MasterCoord()})[0];
  }
  static double distance(std::span<const double> actual, const SymTensor& expected) {
    const auto& v = actual;
    return (SymTensor(v[0], v[1], v[2], v[3], v[4], v[5]) - expected).magnitude();
  }
};

TEST_F(Elastic, UnitTractionHasItsStrainsAndItsEnergy) {
  const ScalarPropertyOutputInit zero;
  const PropertyOutputRegistration energy("Energy", &zero), other("Other", &zero);
  auto& property = add<CIsoElasticityProp>("Elasticity", PyRef(), "c", Cijkl::isotropic(3, 1));
  material.registerFlux(property, stress);
  material.registerOutput(property, "Energy");
  material.registerOutput(property, "Other");

  // The 0.3 and -0.3 cancel as a rotation, which leaves the strain diag(0.4, -0.1, -0.1). So σxx =
  // 3 * 0.4 - 0.1 - 0.1 = 1, σyy = 0.4 - 0.3 - 0.1 = 0, and the energy is 1 * 0.4 / 2 = 0.2.
  setGradient({{0.4, 0.3, 0}, {-0.3, -0.1, 0}, {0, 0, -0.1}});
  EXPECT_LT(distance(stress.output(point()).values(), {1, 0, 0, 0, 0, 0}), 1e-12);
  EXPECT_NEAR(evaluate(energy, "dict(etype=Object(name='Total'))").values()[0], 0.2, 1e-12);
  EXPECT_NEAR(evaluate(energy, "dict(etype=Object(name='Elastic'))").values()[0], 0.2, 1e-12);
  EXPECT_EQ(evaluate(energy, "dict(etype=Object(name='Electric'))").values()[0], 0);
  // An output that the property is registered for but does not know keeps its initial zero.
  EXPECT_EQ(evaluate(other, "None").values()[0], 0);
}

TEST_F(Elastic, AShearHasItsSmallStrainAndGreens) {
  const POInitGeometricStrain init;
  const PropertyOutputRegistration strain("Strain", &init);
  // Only du_x/dy = 0.6 is set, so εxy = 0.6 / 2 = 0.3. Green's quadratic term adds 0.6² / 2 = 0.18
  // to εyy.
  setGradient({{0, 0.6, 0}, {}, {}});
  const std::pair<std::string, SymTensor> cases[] = {
      {"Geometric", {0, 0, 0, 0, 0, 0.3}},
      {"Elastic", {0, 0, 0, 0, 0, 0.3}},
      {"Nonlinear Geometric", {0, 0.18, 0, 0, 0, 0.3}},
      {"Thermal", {}}};
  for (const auto& [type, expected] : cases) {
    const std::string parameters = "dict(type=Object(name=lambda: '" + type + "'))";
    EXPECT_LT(distance(evaluate(strain, parameters.c_str()).values(), expected), 1e-12) << type;
  }
  EXPECT_NEAR(computeDisplacement(point())[0], 5 + 0.6 * point().position()[1], 1e-12);
}

TEST_F(Elastic, ACrystalIsTurnedAndItsMatrixIsTheDerivativeOfItsStress) {
  const auto& property = add<CAnisoElasticity>("Elasticity", PyRef(), "c", Cijkl::cubic(4, 2, 3));
  add<OrientationProp>("Orientation", "o", std::make_shared<COrientAxis>(0.7, 1, 2, 3));
  prepare(*mesh);
  const ElementEvaluator at = point();
  const Matrix3 r = COrientAxis(0.7, 1, 2, 3).rotation();
  EXPECT_EQ(property.cijkl(at)(0, 4), property.crystal_cijkl().transform(r)(0, 4));

  subproblem.listed = {&displacement};
  SmallSystem own(6, at.ndof()), differences(6, at.ndof());
  property.flux_matrix(at, allNodes(at), stress, 0, own);
  // The qualified call bypasses the override, so the base class's matrix is what the property's
  // own is held against.
  property.FluxProperty::flux_matrix(at, allNodes(at), stress, 0, differences);
  EXPECT_LT(relativeError(own.stiffness, differences.stiffness), 1e-9);
}

TEST_F(Elastic, OnlyTheShearModulusFollowsTheTemperature) {
  const ThermoElasticityProp property(anyRegistration(), "c", Cijkl::isotropic(3, 1), 10, 0.25);
  // Two degrees above 10, c44 = 1 + 0.25 * 2 = 1.5. With c12 kept at 1, c11 = 1 + 2 * 1.5 = 4.
  setField(*mesh, temperature, [](auto&, int) { return 12; });
  const Cijkl c = property.cijkl(point());
  EXPECT_NEAR(c(1, 1), 4, 1e-13);
  EXPECT_NEAR(c(0, 2), 1, 1e-13);
  EXPECT_NEAR(c(4, 4), 1.5, 1e-13);
}

}  // namespace
}  // namespace zem
