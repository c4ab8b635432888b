/*
 * Computes linear elastic stress and energy from the displacement's strain and the stiffness that
 * cijkl() gives at each point. The matrix, the flux value and the energy all use that same
 * cijkl(), so a stiffness that varies, as with temperature here, reaches all three alike.
 */
#include "engine/property/elasticity/elasticity.h"

#include "engine/IO/propertyoutput.h"
#include "engine/material/cstrain.h"
#include "engine/property/kernels.h"

namespace zem {

Elasticity::Elasticity(PyRef registration, std::string name)
    : ElementDegree(std::move(registration), std::move(name)),
      displacement_(quantityNamed<ThreeVectorField>("Displacement")),
      stress_(quantityNamed<SymmetricTensorFlux>("Stress")) {}

SymTensor Elasticity::geometricStrain(const ElementEvaluator& at) const {
  return findGeometricStrain(at, false);
}

void Elasticity::flux_matrix(const ElementEvaluator& at, NodeRange nodes, const Flux& flux, double,
                             SmallSystem& system) const {
  // Only the stress is computed here, so another flux must not get past this line.
  requireFlux(flux, stress_);
  addElasticColumns(at, nodes, displacement_, system.stiffness, cijkl(at));
}

void Elasticity::static_flux_value(const ElementEvaluator& at, const Flux& flux, double,
                                   SmallSystem& system) const {
  requireFlux(flux, stress_);
  addTo(system.fluxVector(), cijkl(at) * geometricStrain(at));
}

void Elasticity::output(const ElementEvaluator& at, const PropertyOutput& output,
                        OutputVal& value) const {
  if (!output.includesEnergy("Elastic")) return;
  const SymTensor strain = geometricStrain(at);
  value += ScalarOutputVal((cijkl(at) * strain).contract(strain) / 2);
}

// Reads just two entries of the stiffness, taking it as isotropic: λ is C12 and μ is (C11 - C12) /
// 2. With C11 = 10 and C12 = 4, λ is 4 and μ is 3.
ThermoElasticityProp::ThermoElasticityProp(PyRef registration, std::string name,
                                           const Cijkl& stiffness, double t0, double dmudt)
    : Elasticity(std::move(registration), std::move(name)),
      lambda_(stiffness(0, 1)),
      mu_((stiffness(0, 0) - stiffness(0, 1)) / 2),
      t0_(t0),
      dmudt_(dmudt),
      temperature_(quantityNamed<ScalarField>("Temperature")) {}

Cijkl ThermoElasticityProp::cijkl(const ElementEvaluator& at) const {
  // Only μ varies, linearly about t0_. If μ is 3 and dmudt -0.1, then 10 degrees above t0_ it is
  // 2, and with λ = 4 the first argument below becomes 8.
  const double mu = mu_ + (at.value(temperature_) - t0_) * dmudt_;
  return Cijkl::cubic(lambda_ + 2 * mu, lambda_, mu);
}

}  // namespace zem
