// Every property's own derivatives against the central differences of its flux, at a state that is
// not zero. A new property adds its row.
#include <functional>

#include <gtest/gtest.h>

#include "engine/property/heatconductivity/heatconductivity.h"
#include "engine/property/permittivity/permittivity.h"
#include "engine/property/pyroelectricity/pyroelectricity.h"
#include "support/materialfixtures.h"
#include "support/propertydoubles.h"

namespace zem {
namespace {

struct Catalogue : MaterialMesh {
  Catalogue() {
    setField(*mesh, voltage,
             [](const Coord3D& p, int) { return 1 + p[0] * p[1] - 2 * p[2] * p[2]; });
  }
};

struct Row {
  const char* name;
  /// Adds the property under test and the others that it needs.
  std::function<const FluxProperty&(Catalogue&)> make;
  const char* flux;
  /// Those whose columns it writes.
  std::vector<const char*> fields;
};

const Cijkl cubic = Cijkl::cubic(4, 2, 3);
const SymTensor crystal{1, 2, 3, 0.1, 0.2, 0.3};

Rank3Tensor moduli() {
  Rank3Tensor d;
  for (int i = 0; i < 3; ++i) {
    for (int a = 0; a < 6; ++a) d(i, rowset[a], colset[a]) = 0.1 * (1 + i) - 0.05 * a;
  }
  return d;
}

/// A piezoelectric crystal over a cubic one, both in a twisted material.
const FluxProperty& piezoelectricCrystal(Catalogue& m) {
  m.add<CAnisoElasticity>("Elasticity", PyRef(), "c", cubic);
  m.add<Twisted>("Orientation");
  return m.add<AnisotropicPiezoElectricity>("PiezoElectricity", "d", moduli());
}

const Row rows[] = {
    {"IsoHeatConductivity",
     [](Catalogue& m) -> auto& {return m.add<IsoHeatConductivity>("Conductivity", "k", 2);
}  // namespace
, "Heat_Flux", { "Temperature" }
}  // namespace zem
, {"AnisoHeatConductivity", [](Catalogue& m) -> auto& {m.add<Twisted>("Orientation");
return m.add<AnisoHeatConductivity>("Conductivity", "k", crystal);
}
, "Heat_Flux", { "Temperature" }
}
, {"CAnisoElasticity", [](Catalogue& m) -> auto& {m.add<Twisted>("Orientation");
return m.add<CAnisoElasticity>("Elasticity", PyRef(), "c", cubic);
}
, "Stress", { "Displacement" }
}
, {"ThermoElasticityProp",
   [](Catalogue& m) -> auto& {return m.add<ThermoElasticityProp>("Elasticity", "c", cubic, 1, 0.25);
}
, "Stress", { "Displacement" }
}
, {"IsoDielectricPermittivity",
   [](Catalogue& m) -> auto& {return m.add<IsoDielectricPermittivity>("Permittivity", "eps", 2);
}
, "Total_Polarization", { "Voltage" }
}
, {"AnisoDielectricPermittivity", [](Catalogue& m) -> auto& {m.add<Twisted>("Orientation");
return m.add<AnisoDielectricPermittivity>("Permittivity", "eps", crystal);
}
, "Total_Polarization", { "Voltage" }
}
, {"AnisotropicPiezoElectricity stress", piezoelectricCrystal, "Stress", {"Voltage"}},
    {"AnisotropicPiezoElectricity polarization",
     piezoelectricCrystal,
     "Total_Polarization",
     {"Displacement"}},
    {"IsotropicPiezoElectricity",
     [](Catalogue& m) -> auto& {m.add<CIsoElasticityProp>("Elasticity", PyRef(), "c",
                                                          Cijkl::isotropic(3, 1));
return m.add<IsotropicPiezoElectricity>("PiezoElectricity", "d", 0.5);
}
, "Total_Polarization", { "Displacement" }
}
, {"PyroElectricity", [](Catalogue& m) -> auto& {m.add<Twisted>("Orientation");
return m.add<PyroElectricity>("PyroElectricity", "p", 1, 2, 3, 0.5, "Constant strain");
}
, "Total_Polarization", { "Temperature" }
}
, {"PyroElectricity at constant stress", [](Catalogue& m) -> auto& {piezoelectricCrystal(m);
m.add<FixedExpansion>("ThermalExpansion", crystal);
return m.add<PyroElectricity>("PyroElectricity", "p", 1, 2, 3, 0.5, "Constant stress");
}
, "Total_Polarization", { "Temperature" }
}
,
}
;

TEST(Catalogue, EachMatrixIsTheDerivativeOfItsFlux) {
  for (const Row& row : rows) {
    Catalogue m;
    const FluxProperty& property = row.make(m);
    m.prepare(*m.mesh);
    m.subproblem.listed.clear();
    for (const char* field : row.fields) m.subproblem.listed.push_back(&Field::getField(field));

    const Flux& flux = Flux::getFlux(row.flux);
    const ElementEvaluator at = m.point();
    SmallSystem own(flux.ndof(), at.ndof()), differences(flux.ndof(), at.ndof());
    property.flux_matrix(at, allNodes(at), flux, 0, own);
    property.FluxProperty::flux_matrix(at, allNodes(at), flux, 0, differences);
    EXPECT_LT(relativeError(own.stiffness, differences.stiffness), 1e-8) << row.name;
  }
}

}  // namespace
}  // namespace zem
