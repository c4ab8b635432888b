/*
 * Checks how permittivity, charge, piezoelectricity and pyroelectricity contribute to
 * polarization, stress, strain and energy, first at single points and then in whole solves. The
 * fixtures build on one another: Piezo adds an elasticity and a zero displacement to Electric, and
 * Pyro adds a uniform temperature to Piezo. Their tests add properties, call prepare so that these
 * find one another, impose fields and compare with closed forms. ElectricSolve stands apart: it
 * registers fluxes with a material, gives that to the elements and lets an Analysis find the
 * fields.
 */
#include <gtest/gtest.h>

#include "engine/IO/propertyoutput.h"
#include "engine/property/color/color.h"
#include "engine/property/permittivity/permittivity.h"
#include "engine/property/pyroelectricity/pyroelectricity.h"
#include "support/expecterror.h"
#include "support/propertydoubles.h"
#include "support/solvefixtures.h"

namespace zem {
namespace {

struct Electric : MaterialMesh, testing::Test {
  Electric() {
    setVoltage({0, 0, 0});
    subproblem.listed = {&voltage};
  }

  /// With E = -g everywhere.
  void setVoltage(const Coord3D& g) {
    // The constant 2 has no gradient, so no field or polarization may depend on it.
    setField(*mesh, voltage, [&](const Coord3D& p, int) { return 2 + dot(g, p); });
  }
  SmallSystem valueOf(const FluxProperty& property, const Flux& flux, int rows) const {
    // Each call starts from a fresh system, so only the contribution of this one property is read.
    // The rows are the components of the flux: 3 for a polarization, 6 for a stress.
    SmallSystem system(rows, point().ndof());
    property.flux_value(point(), flux, 0, system);
    return system;
  }
  Coord3D polarizationOf(const FluxProperty& property) const {
    const SmallSystem system = valueOf(property, polarization, 3);
    return Coord3D::generate([&](int i) { return system.fluxVector()[i]; });
  }
  /// Evaluated at the centre of the element.
  std::span<const double> evaluate(const char* output, const std::string& parameters) {
    // Anything but "Energy" selects the strain output, whose parameters need a callable name; that
    // is why the strain tests pass a lambda where energy() passes a plain string.
    const PropertyOutputRegistration& kind =
        std::string_view(output) == "Energy" ? energyKind : strainKind;
    values = kind.instantiate(python(parameters))
                 .evaluate(*mesh, point().element(), *kind.initializer(),
                           std::array{point().mastercoord()});
    // The span points into the member values, which the next call replaces. Copy the numbers
    // before evaluating again if both results are needed.
    return values[0].values();
  }
  double energy(const char* etype) {
    return evaluate("Energy", std::string("dict(etype=Object(name='") + etype + "'))")[0];
  }
  void registerOutputs(Property& property) {
    material.registerOutput(property, "Energy");
    material.registerOutput(property, "Strain");
  }

  // The registrations below hold pointers to these two initializers. Members are destroyed in
  // reverse order, so declaring the initializers first lets them outlive the registrations.
  const ScalarPropertyOutputInit zero;
  const POInitGeometricStrain geometric;
  const PropertyOutputRegistration energyKind{"Energy", &zero}, strainKind{"Strain", &geometric};
  std::vector<OutputValue> values;
};

TEST_F(Electric, PermittivityPolarizesAlongTheField) {
  auto& property = add<IsoDielectricPermittivity>("Permittivity", "eps", 2);
  registerOutputs(property);
  prepare(*mesh);
  // E = (1, 0, 0), so P = 2 E = (2, 0, 0) and the energy is E · P / 2 = 1, all of it electric.
  setVoltage({-1, 0, 0});
  EXPECT_LT(norm(polarizationOf(property) - Coord3D(2, 0, 0)), 1e-12);
  EXPECT_NEAR(energy("Total"), 1, 1e-12);
  EXPECT_NEAR(energy("Electric"), 1, 1e-12);
  EXPECT_EQ(energy("Elastic"), 0);

  SmallSystem system(6, point().ndof());
  EXPECT_ERROR(property.flux_matrix(point(), oneNode(0), stress, 0, system), ErrProgrammingError,
               "Unexpected flux");
}

TEST_F(Electric, ACrystalsPermittivityIsTurned) {
  const auto& property =
      add<AnisoDielectricPermittivity>("Permittivity", "eps", SymTensor(1, 2, 3, 0, 0, 0));
  // A quarter turn about z exchanges the x and y axes, so diag(1, 2, 3) becomes diag(2, 1, 3). The
  // third value must stay.
  add<OrientationProp>("Orientation", "o",
                       std::make_shared<COrientAxis>(-std::numbers::pi / 2, 0, 0, 1));
  prepare(*mesh);
  const SymTensor lab = property.permittivityTensor(point());
  EXPECT_LT((lab - SymTensor(2, 1, 3, 0, 0, 0)).magnitude(), 1e-14);
}

TEST_F(Electric, ChargeIsASourceOfTheFirstRow) {
  const ChargeDensity charge(anyRegistration(), "rho", 3);
  SmallSystem system(1, point().ndof());
  charge.force_value(point(), coulomb, 0, system);
  // The density enters the force vector with a minus sign and unscaled by any shape function; it
  // is constant, hence the integration order 0.
  EXPECT_EQ(system.forceVector()[0], -3);
  EXPECT_EQ(charge.integration_order(subproblem, point().element()), 0);
}

struct Piezo : Electric {
  Piezo() {
    setField(*mesh, displacement, [](auto&, int) { return 0; });
    // Lamé constants 1 and 1 give c11 = 3 and c12 = 1, the same moduli as the member c from which
    // the tests work out their expectations.
    addElasticity(*this, 1, 1);
  }
  const Cijkl c = Cijkl::isotropic(3, 1);
};

TEST_F(Piezo, TheStressFollowsTheFieldAndThePolarizationTheStrain) {
  auto& property = add<IsotropicPiezoElectricity>("PiezoElectricity", "d", 1);
  prepare(*mesh);
  EXPECT_EQ(property.dijk(), Rank3Tensor::diagonal(1));

  // E = (-1, 0, 0) makes the strain d E = -1 along x. With no displacement the stress is -C : (d
  // E), which is the first row of c: 3, 1, 1, 0, 0, 0.
  setVoltage({1, 0, 0});
  const SmallSystem stressed = valueOf(property, stress, 6);
  for (int a = 0; a < 6; ++a) EXPECT_NEAR(stressed.fluxVector()[a], c(0, a), 1e-12) << a;

  // The voltage is flattened first, so that the polarization comes from the strain alone: 3 * 0.2
  // = 0.6 along x and 1 * 0.2 along y and z.
  setVoltage({0, 0, 0});
  setField(*mesh, displacement, [](const Coord3D& p, int i) { return i == 0 ? 0.2 * p[0] : 0; });
  // e(i, 0, 0) = c(i, i, 0, 0).
  EXPECT_LT(norm(polarizationOf(property) - Coord3D(0.6, 0.2, 0.2)), 1e-12);

  // A flux that this property has no part in is passed over without an error, and no entry is
  // made; the permittivity above throws instead.
  SmallSystem heat(3, point().ndof());
  property.flux_matrix(point(), allNodes(point()), heatFlux, 0, heat);
  EXPECT_TRUE(heat.stiffness.empty());
}

TEST_F(Piezo, ItsStrainAndEnergyAreTheCouplings) {
  auto& property = add<IsotropicPiezoElectricity>("PiezoElectricity", "d", 1);
  registerOutputs(property);
  prepare(*mesh);
  // E = (1, 0, 0) and the body is still undeformed, so the elastic strain is 0 - d E = -1 along x.
  setVoltage({-1, 0, 0});
  const std::pair<const char*, double> strains[] = {
      {"Piezoelectric", 1}, {"Elastic", -1}, {"Thermal", 0}};
  for (const auto& [type, xx] : strains) {
    const auto value =
        evaluate("Strain", std::string("dict(type=Object(name=lambda: '") + type + "'))");
    EXPECT_NEAR(value[0], xx, 1e-12) << type;
    EXPECT_NEAR(value[1], 0, 1e-12) << type;
  }

  setField(*mesh, displacement, [](const Coord3D& p, int i) { return i == 0 ? 0.2 * p[0] : 0; });
  // The coupling energy is w = (C : d E) : ε = 3 * 0.2 = 0.6. It counts negatively, and the
  // elastic and electric parts take half each, -0.3.
  const double w = (c * SymTensor(1, 0, 0, 0, 0, 0)).contract({0.2, 0, 0, 0, 0, 0});
  EXPECT_NEAR(energy("Total"), -w, 1e-12);
  EXPECT_NEAR(energy("Elastic"), -w / 2, 1e-12);
  EXPECT_NEAR(energy("Electric"), -w / 2, 1e-12);
}

TEST_F(Piezo, ItNeedsAnElasticityAndACrystalAnOrientation) {
  add<AnisotropicPiezoElectricity>("PiezoElectricity", "d", Rank3Tensor::diagonal(1));
  EXPECT_ERROR(prepare(*mesh), ErrNoSuchProperty,
               R"(Material "material" has no property of type "Orientation".)");
  // The fixture's own material already has an elasticity, so a bare one is needed to provoke the
  // second error.
  TestMaterial bare;
  bare.add<IsotropicPiezoElectricity>("PiezoElectricity", "d", 1);
  EXPECT_ERROR(bare.prepare(*mesh), ErrNoSuchProperty,
               R"(Material "material" has no property of type "Elasticity".)");
}

struct Pyro : Piezo {
  Pyro() {
    setField(*mesh, temperature, [](auto&, int) { return 310; });
  }
  PyroElectricity& pyro(const std::string& mode) {
    // The coefficients are p = (1, 2, 3) and the reference temperature is 300, ten degrees below
    // the field that the fixture sets.
    return add<PyroElectricity>("PyroElectricity", "p", 1, 2, 3, 300, mode);
  }
};

TEST_F(Pyro, TheTemperaturePolarizes) {
  auto& property = pyro("Constant strain");
  registerOutputs(property);
  prepare(*mesh);
  const ElementEvaluator at = point();
  SmallSystem system(3, at.ndof());
  // The flux p (T - 300) is split in two: the matrix holds p times the shape functions, and the
  // offset holds the constant -300 p. Both go into one system here, in separate parts.
  property.flux_matrix(at, oneNode(2), polarization, 0, system);
  property.flux_offset(at, polarization, 0, system);
  const int column = at.localindex(2, temperature);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(system.stiffness(i, column), (i + 1) * at.shapeValues()[2], 1e-15);
    EXPECT_EQ(system.offsetVector()[i], -300 * (i + 1));
  }
  EXPECT_LT(norm(polarizationOf(property) - Coord3D(10, 20, 30)), 1e-11);

  // E = (1, 1, 1) and P = (10, 20, 30), so the energy is P · E = 60, without a factor of one half.
  setVoltage({-1, -1, -1});
  EXPECT_NEAR(energy("Total"), 60, 1e-10);
  EXPECT_EQ(energy("Electric"), 0);
  EXPECT_ERROR(property.flux_offset(at, heatFlux, 0, system), ErrProgrammingError,
               "Unexpected flux.");
}

TEST_F(Pyro, ConstantStressTakesTheThermalStrainsPolarization) {
  const auto& property = pyro("Constant stress");
  prepare(*mesh);
  EXPECT_EQ(property.coefficients(point()), Coord3D(1, 2, 3)) << "without an expansion";

  const SymTensor alpha(0.5, 0, 0, 0, 0, 0.25);
  // The tensor has a shear part and differs between the axes, so a wrong index or a missed
  // component in the contraction changes the result.
  add<FixedExpansion>("ThermalExpansion", alpha);
  // Turning the diagonal tensor fills its other entries, so the sum below does not rest on three
  // of them alone.
  const Rank3Tensor d = Rank3Tensor::diagonal(1).transform(rotateAboutAxis(0.3, {0, 1, 0}));
  add<AnisotropicPiezoElectricity>("PiezoElectricity", "d", d);
  add<Twisted>("Orientation");
  // Prepared again because the first call found neither an expansion nor a piezoelectricity to
  // correct for.
  prepare(*mesh);

  // At two points of different heights, each with its own turn.
  for (const MasterCoord& m : {MasterCoord(0.1, 0.2, 0.3), MasterCoord(0.6, 0.1, 0.2)}) {
    const ElementEvaluator at(*mesh, mesh->getElement(7), m);
    const Matrix3 r = Twisted::at(at.position());
    const Rank3Tensor lab = d.transform(r);
    // p_k - d_kij C_ijln α_ln, summed over every index.
    const Coord3D summed = r * Coord3D(1, 2, 3) - Coord3D::generate([&](int k) {
                             double sum = 0;
                             for (int i = 0; i < 3; ++i)
                               for (int j = 0; j < 3; ++j)
                                 for (int l = 0; l < 3; ++l)
                                   for (int n = 0; n < 3; ++n)
                                     sum += lab(k, i, j) * c(i, j, l, n) * alpha(l, n);
                             return sum;
                           });
    EXPECT_LT(norm(property.coefficients(at) - summed), 1e-12);
  }
}

TEST_F(Pyro, AnImpostorIsAnErrorWhereAMissingPropertyIsNot) {
  pyro("Constant stress");
  prepare(*mesh);
  // A property of another class sits under the expected name. The first prepare passed with that
  // name absent, so absence is allowed and a wrong class is not.
  add<ColorProp>("PiezoElectricity", "impostor", CColor());
  EXPECT_THROW(prepare(*mesh), ErrPropertyMissing);
}

TEST_F(Pyro, ItsStiffnessIsNonsymmetricWhereBothProblemsAreActive) {
  const auto& property = pyro("Constant strain");
  // The coupling puts entries in the Coulomb rows and temperature columns with no counterpart
  // across the diagonal, so symmetry is lost only when both are listed.
  const std::pair<std::vector<const IdentifiedObject*>, bool> cases[] = {
      {{&coulomb}, true}, {{&coulomb, &temperature}, false}, {{&temperature}, true}};
  for (const auto& [listed, symmetric] : cases) {
    subproblem.listed = listed;
    EXPECT_EQ(property.is_symmetric_K(subproblem), symmetric);
  }
}

// Solves

struct ElectricSolve : StandardQuantities, TestMaterial, JitteredMesh, testing::Test {
  ElectricSolve() {
    auto& permittivity = add<IsoDielectricPermittivity>("Permittivity", "eps", epsilon);
    permittivity.require_field(voltage);
    material.registerFlux(permittivity, polarization);
    for (Element* element : mesh->elements()) mesh->setMaterial(*element, &material);
  }

  const double epsilon = 2, length = awkwardBox[0];
};

TEST_F(ElectricSolve, UniformChargeBetweenGroundedPlatesHasAParabolicVoltage) {
  auto& charge = add<ChargeDensity>("ChargeDensity", "rho", 3);
  material.registerEqn(charge, coulomb);
  Analysis slab(*mesh, {{voltage, coulomb}});
  slab.fix(voltage, 0, plane(0, 0), 0);
  slab.fix(voltage, 0, plane(0, length), 0);
  slab.assemble();
  slab.solve();
  // The solution of ε φ'' = -3 with φ = 0 at both plates. With ε = 2 it is 3 x (L - x) / 4, at
  // most 3 L² / 16 halfway.
  EXPECT_LT(
      nodalError(*mesh, voltage, 0,
                 [&](const Coord3D& p) { return 3 * p[0] * (length - p[0]) / (2 * epsilon); }),
      1e-9);
}

TEST_F(ElectricSolve, AFreePiezoelectricBlockStrainsByDE) {
  addElasticity(*this, 1, 1);
  Rank3Tensor d;
  d(0, 0, 0) = 0.3;
  d(0, 1, 1) = -0.2;
  auto& piezo = add<AnisotropicPiezoElectricity>("PiezoElectricity", "d", d);
  // An anisotropic property refuses to work without an orientation. The zero angle supplies one
  // and leaves d unturned.
  add<OrientationProp>("Orientation", "o", std::make_shared<COrientAxis>(0, 0, 0, 1));
  piezo.require_field(voltage);
  piezo.require_field(displacement);
  material.registerFlux(piezo, stress);
  material.registerFlux(piezo, polarization);

  Analysis block(*mesh, {{displacement, forceBalance}, {voltage, coulomb}});
  const double v = 0.5, e = -v / length;
  block.fix(voltage, 0, plane(0, 0), 0);
  block.fix(voltage, 0, plane(0, length), v);
  // Each coordinate plane may slide in itself but not leave its place. That stops rigid motion and
  // leaves the block free to strain, so no stress arises and u_i = (d E)_ii x_i.
  for (int i = 0; i < 3; ++i) block.fix(displacement, i, plane(i, 0), 0);
  block.assemble();
  block.solve(1e-13, false);

  const SymTensor strain = d * Coord3D(e, 0, 0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_LT(
        nodalError(*mesh, displacement, i, [&](const Coord3D& p) { return strain[i] * p[i]; }),
        1e-9)
        << i;
  }
}

// Heated linearly from its grounded end, an open-circuited pyroelectric bar carries no charge
// displacement: D = ε E + p (T - T0) = 0, so φ = p g x² / (2 ε).
TEST_F(ElectricSolve, AnOpenPyroelectricBarHasTheVoltageOfItsPolarization) {
  addConductivity(*this, 1);
  // The reference temperature 1 equals the temperature fixed at x = 0, so T - T0 = 20 x and the
  // polarization vanishes at the grounded end.
  auto& pyro = add<PyroElectricity>("PyroElectricity", "p", 0.4, 0, 0, 1, "Constant strain");
  pyro.require_field(temperature);
  material.registerFlux(pyro, polarization);

  Analysis bar(*mesh, {{temperature, heatEquation}, {voltage, coulomb}});
  const double gradient = 20;
  bar.fix(temperature, 0, plane(0, 0), 1);
  bar.fix(temperature, 0, plane(0, length), 1 + gradient * length);
  // The far end is left unfixed on purpose: its natural condition is a zero normal D, which makes
  // the bar open-circuited. With these numbers φ = 0.4 * 20 x² / 4 = 2 x².
  bar.fix(voltage, 0, plane(0, 0), 0);
  bar.assemble();
  EXPECT_FALSE(pyro.is_symmetric_K(*bar.subproblem));
  bar.solve(1e-13, false);

  EXPECT_LT(
      nodalError(*mesh, voltage, 0,
                 [&](const Coord3D& p) { return 0.4 * gradient * p[0] * p[0] / (2 * epsilon); }),
      1e-9);
}

}  // namespace
}  // namespace zem
