/*
 * Takes a material through a small finite-element problem: properties are registered with it, made
 * active in a subproblem and precomputed, and only then assembled point by point into element
 * systems. Each test gets a fresh fixture with its own mesh, material and subproblem, so changes
 * to the registries do not carry over. Further tests follow the lookups by name, type and flux,
 * the sizes of the systems that fluxes and equations set up, and what remains once a property or
 * material is destroyed.
 */
#include <gtest/gtest.h>

#include "engine/linalg/cnonlinearsolver.h"
#include "engine/material/elementsystems.h"
#include "engine/property/color/color.h"
#include "engine/property/heatconductivity/heatconductivity.h"
#include "support/expecterror.h"
#include "support/materialfixtures.h"

namespace zem {
namespace {

struct MaterialTest : MaterialMesh, testing::Test {
  // Registering makes the property a contributor to heatFlux, but it enters the assembly only if
  // the test also makes it active in the subproblem.
  Property& addConductor(const std::string& name, double k) {
    Property& property = add<IsoHeatConductivity>(name, name, k);
    material.registerFlux(property, heatFlux);
    prepare(*mesh);
    return property;
  }

  /// T.K.T and T.residual of the heat equation over the whole mesh, with no other field defined.
  std::pair<double, double> assemble() const {
    CNonlinearSolver solver(false);
    solver.requireResidual(true);
    ElementSystems systems(subproblem, solver);
    double byMatrix = 0, byResidual = 0;
    for (const Element* element : mesh->elements()) {
      ElementEvaluator at(*mesh, *element);
      // begin() must precede the element's Gauss points, as their contributions add up in
      // `systems`; the rows are read after the last point.
      systems.begin(material, at);
      for (const GaussPoint& p :
           element->integrator(material.integrationOrder(subproblem, *element))) {
        at.moveTo(p);
        material.make_linear_system(at, 0, systems);
      }
      const ElementRows& rows = systems.rows(heatEquation);
      // Weighting row n with the temperature at node n reduces the rows to the integral of k
      // |∇T|², which can be worked out by hand, so no reference matrix is needed.
      for (int n : allNodes(at)) {
        const double t = at.dofvalue(at.localindex(n, temperature));
        rows.K.forEachMarked(n, [&](int j, double k) { byMatrix += t * k * at.dofvalue(j); });
        byResidual += t * rows.static_residual[n];
      }
    }
    return {byMatrix, byResidual};
  }
};

TEST_F(MaterialTest, AssemblesTheSumOfItsActivePropertiesAndOutputsThatOfAll) {
  // T = z² lies within the span of the quadratic shape functions, so its gradient 2z is exact and
  // the tolerances need only cover rounding.
  setField(*mesh, temperature, [](const Coord3D& p, int) { return p[2] * p[2]; });
  subproblem.listed = {&temperature, &heatFlux, &heatEquation};
  subproblem.cache_active_prop(addConductor("one", 1), true);
  subproblem.cache_active_prop(addConductor("two", 2), true);
  // Never made active, so its 40 must be missing from the assembled sums but present in the output
  // further down.
  addConductor("inactive", 40);
  // The map from fluxes to active properties does not exist until cprecompute() has run.
  EXPECT_ERROR(assemble(), ErrProgrammingError, "Didn't find flux map for material!");

  material.cprecompute(subproblem);
  // Renaming must leave the precomputed map usable, since the assembly below relies on it.
  material.rename("renamed");
  EXPECT_EQ(material.integrationOrder(subproblem, mesh->getElement(0)), 3);
  // The integral of 3 |∇T|² = 12 z².
  const double expected = 4 * awkwardBox[0] * awkwardBox[1] * std::pow(awkwardBox[2], 3);
  const auto [byMatrix, byResidual] = assemble();
  EXPECT_NEAR(byMatrix, expected, 1e-11);
  EXPECT_NEAR(byResidual, expected, 1e-11);

  const ElementEvaluator at = point();
  // Output counts the inactive conductor too: 1 + 2 + 40 = 43, times the gradient 2z, with the
  // minus sign of heat flowing towards the cold.
  EXPECT_NEAR(heatFlux.output(at).values()[2], -43 * 2 * at.position()[2], 1e-11);
  material.set_consistency(false);
  EXPECT_THROW(heatFlux.evaluate(at), ErrBadMaterial);
}

TEST_F(MaterialTest, KeepsItsRegistries) {
  Property& conductor = addConductor("k", 1);
  Property& color = add<ColorProp>("Color", "red", CColor(1, 0, 0));
  EXPECT_EQ(to_string(material), "Material('material, Property(k), Property(red)')");
  // The refused registration must leave the type with its first holder, as the next check shows.
  EXPECT_THROW(material.registerPropertyType(conductor, "Color"), ErrRedundantProperty);
  EXPECT_EQ(&material.fetchProperty("Color"), &color);
  EXPECT_ERROR(material.registerFlux(color, stress), ErrProgrammingError,
               "Property(red) is no FluxProperty");
  EXPECT_THROW(material.registerEqn(conductor, heatEquation), ErrProgrammingError);
  EXPECT_ERROR(material.registerOutput(color, "Fame"), ErrProgrammingError,
               "PropertyOutputRegistration Fame not found!");

  // This flux is created after the material, which must answer for it although it was unknown when
  // the material was built.
  const VectorFlux younger("Younger");
  EXPECT_FALSE(material.contributes_to_flux(younger));
  material.registerFlux(conductor, younger);
  EXPECT_TRUE(material.contributes_to_flux(younger));

  // Clears the lookups by flux and by type but keeps the list of properties, from which one is
  // still removed below.
  material.clear_xref();
  EXPECT_FALSE(material.contributes_to_flux(heatFlux));
  EXPECT_THROW(material.fetchProperty("Color"), ErrNoSuchProperty);
  const TimeStamp before = material.getTimeStamp();
  material.remove1Property(conductor);
  EXPECT_GT(material.getTimeStamp(), before);
  EXPECT_EQ(&material.getProperty(0), &color);
  EXPECT_THROW(material.remove1Property(conductor), ErrNoSuchProperty);
}

TEST_F(MaterialTest, SizesTheSystemsOfAPoint) {
  const Element& element = mesh->getElement(0);
  VectorFlux flux("conducted");
  const DivergenceEquation divergence("divergence", flux, 1);
  const PlaneFluxEquation plane("plane", flux, 1);
  // With no equation listed in the subproblem the order is 0; otherwise it is the highest that a
  // listed equation of this flux asks for.
  EXPECT_EQ(flux.eqn_integration_order(subproblem, element), 0);
  subproblem.listed = {&divergence};
  EXPECT_EQ(flux.eqn_integration_order(subproblem, element), element.dshapefun_degree());
  // A plane-flux equation asks for the shape functions' degree, above that of their derivatives.
  subproblem.listed = {&divergence, &plane};
  EXPECT_EQ(flux.eqn_integration_order(subproblem, element), element.shapefun_degree());
  EXPECT_LT(element.dshapefun_degree(), element.shapefun_degree());

  // Temperature and displacement at each of the ten nodes.
  const SmallSystem ofFlux = stress.initializeSystem(element);
  // 10 nodes times (1 + 3) components give 40 columns; the 6 rows are the independent components
  // of a symmetric 3 x 3 stress.
  EXPECT_EQ(std::pair(ofFlux.nrows(), ofFlux.ncols()), std::pair(6, 40));
  const SmallSystem ofEquation = forceBalance.initializeSystem(element);
  EXPECT_EQ(std::pair(ofEquation.nrows(), ofEquation.ncols()), std::pair(3, 40));
  EXPECT_TRUE(ofEquation.force_empty() && ofEquation.stiffness.empty());
}

TEST_F(MaterialTest, WhatIsFreedDropsOut) {
  addConductor("k", 1);
  // Destroys the property while the material still refers to it; the material must drop it from
  // its list, its flux contributors and its names.
  properties.clear();
  EXPECT_EQ(material.nProperties(), 0);
  EXPECT_FALSE(material.contributes_to_flux(heatFlux));
  EXPECT_EQ(material.findProperty("k"), nullptr);

  Element& element = mesh->getElement(0);
  {
    // The inner scope ends this material's life while an element still uses it, after which the
    // element has none.
    Material other("z", "bulk");
    mesh->setMaterial(element, &other);
    EXPECT_EQ(mesh->getAllMaterials(), (std::vector<const Material*>{&material, &other}));
    // The list is ordered by current name, so going from "z" to "a" moves this material ahead of
    // "material".
    other.rename("a");
    EXPECT_EQ(mesh->getAllMaterials(), (std::vector<const Material*>{&other, &material}));
  }
  EXPECT_EQ(element.material(), nullptr);
  EXPECT_EQ(mesh->getAllMaterials(), std::vector<const Material*>{&material});
}

}  // namespace
}  // namespace zem
