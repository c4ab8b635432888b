// Materials and properties to test with, on the standard fields, fluxes and equations.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/material/material.h"
#include "support/meshfixtures.h"

namespace zem {

/// The value of a Python expression, in which Object(a=1) is an object with those attributes.
PyRef python(const std::string& expression);
/// One that will do for any property.
PyRef anyRegistration();

/// Those of radare.engine.problem, which this imports.
struct StandardQuantities {
  const PyRef module = python("__import__('radare.engine.problem')");
  const Field& temperature = Field::getField("Temperature");
  const Field& displacement = Field::getField("Displacement");
  const Flux& heatFlux = Flux::getFlux("Heat_Flux");
  const Flux& stress = Flux::getFlux("Stress");
  const Equation& heatEquation = Equation::getEquation("Heat_Eqn");
  const Equation& forceBalance = Equation::getEquation("Force_Balance");
  const Field& voltage = Field::getField("Voltage");
  const Flux& polarization = Flux::getFlux("Total_Polarization");
  const Equation& coulomb = Equation::getEquation("Coulomb_Eqn");
};

/// Owns the properties of its material.
struct TestMaterial {
  /// Makes a property from the arguments after its registration, and registers it as that type.
  template <class Kind, class... Arguments>
  Kind& add(const std::string& type, Arguments&&... arguments) {
    auto property =
        std::make_unique<Kind>(anyRegistration(), std::forward<Arguments>(arguments)...);
    material.add1Property(*property);
    material.registerPropertyType(*property, type);
    return static_cast<Kind&>(*properties.emplace_back(std::move(property)));
  }
  /// Cross-references and precomputes every property.
  void prepare(FEMesh& mesh);

  Material material{"material", "bulk"};
  std::vector<std::unique_ptr<Property>> properties;
};

/// In which the listed fields, fluxes and equations are defined and active.
struct ListedSubProblem final : SubProblemBase {
  bool is_defined_field(const Field& field) const override { return lists(field); }
  bool is_active_field(const Field& field) const override { return lists(field); }
  bool is_active_flux(const Flux& flux) const override { return lists(flux); }
  bool is_active_equation(const Equation& equation) const override { return lists(equation); }
  bool lists(const IdentifiedObject& quantity) const;

  std::vector<const IdentifiedObject*> listed;
};

/// One material all over a jittered mesh, with a temperature and a displacement that are cubic, and
/// so vary within every element. Both are active in the mesh's current subproblem.
struct MaterialMesh : StandardQuantities, TestMaterial, JitteredMesh {
  MaterialMesh();

  /// Somewhere inside one element.
  ElementEvaluator point() const { return {*mesh, mesh->getElement(7), MasterCoord(.1, .2, .3)}; }

  ListedSubProblem subproblem;
};

/// The largest difference of two entries, over the largest entry of `expected`. Infinite if the two
/// are not marked alike.
double relativeError(const SmallSparseMatrix& actual, const SmallSparseMatrix& expected);

}  // namespace zem
