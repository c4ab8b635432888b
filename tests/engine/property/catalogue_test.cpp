// Every property's own derivatives against the central differences of its flux or its force, at a
// state that is not zero. A new property adds its row.
#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include <gtest/gtest.h>

#include "engine/property/elasticity/largestrain.h"
#include "engine/property/elasticity/nonlinearelasticity.h"
#include "engine/property/forcedensity/nonlinearforcedensity.h"
#include "engine/property/heatconductivity/heatconductivity.h"
#include "engine/property/heatconductivity/nonlinearheatconductivity.h"
#include "engine/property/heatsource/nonlinearheatsource.h"
#include "engine/property/permittivity/permittivity.h"
#include "engine/property/pyroelectricity/pyroelectricity.h"
#include "support/materialfixtures.h"
#include "support/propertydoubles.h"

namespace zem {
namespace {

// Holds the mesh and material for one row of a table, and measures how far a property's matrix is
// from the differences of its value. The differences write to the mesh's own degrees of freedom,
// so every perturbation has to be undone before the next.
struct Catalogue : MaterialMesh {
  Catalogue() {
    // The gradient is (y, x, -4z), which changes from point to point, so terms that depend on the
    // electric field are not hidden by a zero or uniform one.
    setField(*mesh, voltage,
             [](const Coord3D& p, int) { return 1 + p[0] * p[1] - 2 * p[2] * p[2]; });
  }

  /// The largest difference between the property's matrix and the central differences of its
  /// value, by the degrees of freedom of the listed fields, over the largest difference. The value
  /// is asked afresh, so a property whose value is made from its matrix is checked too.
  double matrixError(const FluxProperty& property, const Flux& flux) const {
    const ElementEvaluator at = point();
    // One row for each component of the flux and one column for each degree of freedom of the
    // element, the layout that derivativeError indexes.
    SmallSystem own(flux.ndof(), at.ndof());
    property.flux_matrix(at, allNodes(at), flux, 0, own);
    // The lambda returns a view into the system it was given, so the caller must copy the values
    // before that system goes.
    return derivativeError(at, own.stiffness, [&](SmallSystem& system) {
      property.flux_value(at, flux, 0, system);
      return system.fluxVector();
    });
  }
  /// The same for the derivative of an equation's force.
  double forceDerivativeError(const EqnProperty& property, const Equation& equation,
                              double time) const {
    const ElementEvaluator at = point();
    SmallSystem own(equation.ndof(), at.ndof());
    property.force_deriv_matrix(at, allNodes(at), equation, time, own);
    // The matrix is compared with the derivative of the force as force_value gives it, with no
    // change of sign. The time is the same in both calls, so that a force that varies with it is
    // compared at one moment.
    return derivativeError(at, own.force_deriv, [&](SmallSystem& system) {
      property.force_value(at, equation, time, system);
      return system.forceVector();
    });
  }

  /// value(system) writes a vector into an empty system, and returns it.
  double derivativeError(const ElementEvaluator& at, const SmallSparseMatrix& own,
                         auto value) const {
    const int rows = own.rows();
    // Evaluates the property with one degree of freedom replaced. The reference points into the
    // mesh, so the property sees the change.
    const auto valueAt = [&](double& dof, double perturbed) {
      const double kept = std::exchange(dof, perturbed);
      // A new system for each evaluation, so that nothing adds up from one to the next.
      SmallSystem system(rows, at.ndof());
      const std::span<const double> values = value(system);
      // Put back before returning; otherwise the lower value and all later columns would start
      // from a shifted state.
      dof = kept;
      // Copied, because the span points into system, which ends with this call.
      return std::vector<double>(values.begin(), values.end());
    };

    // Both are maxima over all rows and columns compared, so small entries are judged against the
    // largest derivative and not against themselves.
    double error = 0, scale = 0;
    for (const IdentifiedObject* listed : subproblem.listed) {
      // The cast holds because the tests fill the list with fields alone.
      const Field& field = static_cast<const Field&>(*listed);
      for (int node : allNodes(at)) {
        for (int i = 0; i < field.ndof(); ++i) {
          // The same local column picks the matrix entry and, through the dof map, the value in
          // the mesh, so the two always belong to the same unknown.
          const int column = at.localindex(node, field) + i;
          double& dof = mesh->dofvalues()[at.dofmap()[column]];
          // Relative for large values and absolute for small ones: 50 moves by 5e-5, while 0.02 or
          // zero moves by 1e-6. A much smaller step would lose the difference to rounding, and a
          // much larger one would let the curvature in.
          const double step = 1e-6 * std::max(1.0, std::abs(dof));
          const std::vector<double> upper = valueAt(dof, dof + step);
          const std::vector<double> lower = valueAt(dof, dof - step);
          for (int row = 0; row < rows; ++row) {
            const double difference = (upper[row] - lower[row]) / (2 * step);
            // An entry that the property never wrote reads as zero, so a forgotten term counts as
            // an error in full. Columns of fields that are not listed are not compared.
            error = std::max(error, std::abs(own(row, column) - difference));
            scale = std::max(scale, std::abs(difference));
          }
        }
      }
    }
    // If no listed field moves the value, scale is zero and the quotient is NaN or infinite.
    // Neither is less than the tolerance, so such a row fails instead of passing with nothing
    // tested.
    return error / scale;
  }
};

/// Adds the property under test and the others that it needs.
using Maker = std::function<const FluxProperty&(Catalogue&)>;

// One case of the flux test. The flux and fields are kept as names and looked up inside the test,
// so the table itself needs none of them when it is built at program start.
struct Row {
  const char* name;
  Maker make;
  const char* flux;
  /// Those whose values the differences perturb.
  std::vector<const char*> fields;
};

// This and crystal must stay above the table, whose makers copy them: objects at namespace scope
// in one file are initialized in the order of their definitions.
const Cijkl cubic = Cijkl::cubic(4, 2, 3);
const SymTensor crystal{1, 2, 3, 0.1, 0.2, 0.3};

Rank3Tensor moduli() {
  Rank3Tensor d;
  for (int i = 0; i < 3; ++i) {
    // rowset and colset turn a into one of the six index pairs of a symmetric tensor. The values
    // run from 0.3 at i = 2, a = 0 down to -0.15 at i = 0, a = 5, so the moduli have both signs
    // and no isotropic form.
    for (int a = 0; a < 6; ++a) d(i, rowset[a], colset[a]) = 0.1 * (1 + i) - 0.05 * a;
  }
  return d;
}

/// A property of that class alone, in a twisted material, or after an isotropic elasticity too.
template <class Kind, class... Arguments>
Maker alone(const Arguments&... arguments) {
  // The arguments are captured by value because the maker runs long after the table's temporaries
  // are gone. The return type is spelled out because a deduced one would drop the reference.
  return [=](Catalogue& m) -> const FluxProperty& { return m.add<Kind>("Tested", arguments...); };
}
template <class Kind, class... Arguments>
Maker twisted(const Arguments&... arguments) {
  // The turned axes matter for the anisotropic kinds: a rotation applied in the matrix but not in
  // the value, or the other way round, would show as an error.
  return [=](Catalogue& m) -> const FluxProperty& {
    m.add<Twisted>("Orientation");
    return m.add<Kind>("Tested", arguments...);
  };
}
template <class Kind, class... Arguments>
Maker coupled(const Arguments&... arguments) {
  return [=](Catalogue& m) -> const FluxProperty& {
    m.add<CIsoElasticityProp>("Elasticity", PyRef(), "c", Cijkl::isotropic(3, 1));
    // The inner maker is a temporary, but the reference it returns is to a property added to m, so
    // it outlives the maker.
    return twisted<Kind>(arguments...)(m);
  };
}

/// A piezoelectric crystal over a cubic one, both in a twisted material.
const FluxProperty& piezoelectricCrystal(Catalogue& m) {
  // Only the piezoelectric property is returned and differentiated; the elasticity is there for it
  // to use, and its own stress is not part of the comparison.
  m.add<CAnisoElasticity>("Elasticity", PyRef(), "c", cubic);
  m.add<Twisted>("Orientation");
  return m.add<AnisotropicPiezoElectricity>("PiezoElectricity", "d", moduli());
}

const FluxProperty& pyroelectricCrystal(Catalogue& m) {
  // The returned property is not needed here, only its presence in the material. A pyroelectric
  // coefficient given at constant stress includes the polarization from thermal strain, which
  // brings in the expansion, the stiffness and the piezoelectric moduli.
  piezoelectricCrystal(m);
  m.add<FixedExpansion>("ThermalExpansion", crystal);
  return m.add<PyroElectricity>("PyroElectricity", "p", 1, 2, 3, 0.5, "Constant stress");
}

// clang-format off
const Row rows[] = {
    {"IsoHeatConductivity", alone<IsoHeatConductivity>("k", 2.0),
     "Heat_Flux", {"Temperature"}},
    {"AnisoHeatConductivity", twisted<AnisoHeatConductivity>("k", crystal),
     "Heat_Flux", {"Temperature"}},
    {"TestNonlinearHeatConductivity 1", alone<TestNonlinearHeatConductivity>("k", 1),
     "Heat_Flux", {"Temperature"}},
    {"TestNonlinearHeatConductivity 2", alone<TestNonlinearHeatConductivity>("k", 2),
     "Heat_Flux", {"Temperature"}},
    {"TestNonlinearHeatConductivity 3", alone<TestNonlinearHeatConductivity>("k", 3),
     "Heat_Flux", {"Temperature"}},
    {"CAnisoElasticity", twisted<CAnisoElasticity>(PyRef(), "c", cubic),
     "Stress", {"Displacement"}},
    // Its matrix has no temperature columns, though its stiffness follows the temperature.
    {"ThermoElasticityProp", alone<ThermoElasticityProp>("c", cubic, 1.0, 0.25),
     "Stress", {"Displacement"}},
    {"CIsoLargeStrainElasticity", alone<CIsoLargeStrainElasticity>(PyRef(), "c", cubic),
     "Stress", {"Displacement"}},
    {"CAnisoLargeStrainElasticity", twisted<CAnisoLargeStrainElasticity>(PyRef(), "c", cubic),
     "Stress", {"Displacement"}},
    {"TestGeneralNonlinearElasticity 1", alone<TestGeneralNonlinearElasticity>("s", 1),
     "Stress", {"Displacement"}},
    {"TestGeneralNonlinearElasticity 2", alone<TestGeneralNonlinearElasticity>("s", 2),
     "Stress", {"Displacement"}},
    {"IsotropicThermalExpansion", coupled<IsotropicThermalExpansion>("a", 0.1, 2.0),
     "Stress", {"Temperature", "Displacement"}},
    {"AnisotropicThermalExpansion", coupled<AnisotropicThermalExpansion>("a", crystal, 2.0),
     "Stress", {"Temperature"}},
    {"IsoDielectricPermittivity", alone<IsoDielectricPermittivity>("eps", 2.0),
     "Total_Polarization", {"Voltage"}},
    {"AnisoDielectricPermittivity", twisted<AnisoDielectricPermittivity>("eps", crystal),
     "Total_Polarization", {"Voltage"}},
    {"AnisotropicPiezoElectricity stress", piezoelectricCrystal,
     "Stress", {"Voltage"}},
    {"AnisotropicPiezoElectricity polarization", piezoelectricCrystal,
     "Total_Polarization", {"Displacement"}},
    {"IsotropicPiezoElectricity", coupled<IsotropicPiezoElectricity>("d", 0.5),
     "Total_Polarization", {"Displacement"}},
    {"PyroElectricity", twisted<PyroElectricity>("p", 1.0, 2.0, 3.0, 0.5, "Constant strain"),
     "Total_Polarization", {"Temperature"}},
    {"PyroElectricity at constant stress", pyroelectricCrystal,
     "Total_Polarization", {"Temperature"}},
};
// clang-format on

TEST(Catalogue, EachMatrixIsTheDerivativeOfItsFlux) {
  for (const Row& row : rows) {
    // A new material for each row, since the rows reuse names such as "Tested" and must not act on
    // one another.
    Catalogue m;
    const FluxProperty& property = row.make(m);
    // Called once the maker has added everything the row needs, and before anything is evaluated.
    m.prepare(*m.mesh);
    // Narrows the list to the row's own fields, which decides the columns that matrixError
    // perturbs and compares.
    m.subproblem.listed.clear();
    for (const char* field : row.fields) m.subproblem.listed.push_back(&Field::getField(field));
    EXPECT_LT(m.matrixError(property, Flux::getFlux(row.flux)), 1e-7) << row.name;
  }
}

/// A property of an equation, with the field whose degrees of freedom the differences perturb.
struct EquationRow {
  const char* name;
  // Returns a reference to a property added to the Catalogue it is given, so the result must not
  // be used after that Catalogue ends.
  std::function<const EqnProperty&(Catalogue&)> make;
  const char* equation;
  const char* field;
};

template <class Kind>
std::function<const EqnProperty&(Catalogue&)> numbered(int test) {
  // The number chooses among the variants of one class, and is captured by value for the later
  // call.
  return [=](Catalogue& m) -> const EqnProperty& { return m.add<Kind>("Source", "s", test); };
}

// clang-format off
const EquationRow equationRows[] = {
    {"TestNonlinearHeatSource 1", numbered<TestNonlinearHeatSource>(1), "Heat_Eqn", "Temperature"},
    {"TestNonlinearHeatSource 2", numbered<TestNonlinearHeatSource>(2), "Heat_Eqn", "Temperature"},
    {"TestNonlinearHeatSource 3", numbered<TestNonlinearHeatSource>(3), "Heat_Eqn", "Temperature"},
    {"TestNonlinearHeatSource 4", numbered<TestNonlinearHeatSource>(4), "Heat_Eqn", "Temperature"},
    {"TestNonlinearHeatSource 5", numbered<TestNonlinearHeatSource>(5), "Heat_Eqn", "Temperature"},
    {"TestNonlinearForceDensity 1", numbered<TestNonlinearForceDensity>(1),
     "Force_Balance", "Displacement"},
    {"TestNonlinearForceDensity 2", numbered<TestNonlinearForceDensity>(2),
     "Force_Balance", "Displacement"},
    {"TestNonlinearForceDensity 3", numbered<TestNonlinearForceDensity>(3),
     "Force_Balance", "Displacement"},
    {"TestNonlinearForceDensity 4", numbered<TestNonlinearForceDensity>(4),
     "Force_Balance", "Displacement"},
};
// clang-format on

TEST(Catalogue, EachForceDerivativeIsTheDerivativeOfItsForce) {
  for (const EquationRow& row : equationRows) {
    Catalogue m;
    const EqnProperty& property = row.make(m);
    m.prepare(*m.mesh);
    // The assignment replaces the whole list, so only this one field is perturbed.
    m.subproblem.listed = {&Field::getField(row.field)};
    // Some of the forces change with the time.
    EXPECT_LT(m.forceDerivativeError(property, Equation::getEquation(row.equation), 0.7), 1e-7)
        << row.name;
  }
}

}  // namespace
}  // namespace zem
