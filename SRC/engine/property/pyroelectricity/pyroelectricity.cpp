/*
 * Adds a polarization p (T - t0) that follows the temperature, with its matrix, offset, static
 * value and energy all taking p from coefficients. cross_reference has to come first, as it sets
 * the links and decides whether p is corrected for constant stress. precompute then turns p into
 * the lab axes if one orientation serves the whole material; otherwise coefficients turns it at
 * each point.
 */
#include "engine/property/pyroelectricity/pyroelectricity.h"

#include "engine/IO/propertyoutput.h"
#include "engine/material/cstrain.h"
#include "engine/property/kernels.h"

namespace zem {
namespace {

/// Links to the material's property of that type, if it has one.
template <class Kind>
bool linkIfAny(PropertyLink<Kind>& link, const Material& material) {
  // Only a missing property counts as "none"; any other exception still reaches the caller.
  try {
    link.link(material);
    return true;
  } catch (const ErrNoSuchProperty&) {
    return false;
  }
}

}  // namespace

PyroElectricity::PyroElectricity(PyRef registration, std::string name, double px, double py,
                                 double pz, double t0, std::string mode)
    : ElementDegree(std::move(registration), std::move(name)),
      temperature_(quantityNamed<ScalarField>("Temperature")),
      polarization_(quantityNamed<VectorFlux>("Total_Polarization")),
      crystal_(px, py, pz),
      lab_(crystal_),
      t0_(t0),
      mode_(std::move(mode)) {}

void PyroElectricity::cross_reference(Material& material) {
  // Cleared first, so that if a link throws some other error, no earlier correction stays switched
  // on.
  corrected_ = false;
  linkIfAny(orientation_, material);
  // The chain stops at the first property that is missing. The correction needs all three, so a
  // link made before the stop goes unused.
  const bool coupled = linkIfAny(elasticity_, material) && linkIfAny(piezoelectricity_, material) &&
                       linkIfAny(expansion_, material);
  corrected_ = coupled && mode_ == "Constant stress";
}

// Where the orientation varies, lab_ is left as it was, because coefficients does not read it
// then.
void PyroElectricity::precompute(FEMesh&) {
  if (!orientation_.get()) {
    lab_ = crystal_;
  } else if (!orientationVaries()) {
    lab_ = orientation_->rotation() * crystal_;
  }
}

// The stiffness, the strain moduli and the expansion may each vary from point to point, even where
// they claim to be constant in space (a thermoelastic stiffness, an orientation map), so the
// correction is never cached.
Coord3D PyroElectricity::coefficients(const ElementEvaluator& at) const {
  Coord3D p = orientationVaries() ? orientation_->orientation(at).rotation() * crystal_ : lab_;
  if (corrected_) {
    // The stress per degree that would hold back the thermal expansion; contracted with d, it
    // gives the part of p to take away. If p[k] is 5 and the contraction gives 2, 3 is left.
    const SymTensor stress = elasticity_->cijkl(at) * expansion_->expansiontensor(at);
    const Rank3Tensor d = piezoelectricity_->dijk(at);
    for (int k = 0; k < 3; ++k) p[k] -= d.block(k).contract(stress);
  }
  return p;
}

void PyroElectricity::flux_matrix(const ElementEvaluator& at, NodeRange nodes, const Flux& flux,
                                  double, SmallSystem& system) const {
  requireFlux(flux, polarization_, "Unexpected flux.");
  const Coord3D p = coefficients(at);
  // The matrix acts on the whole temperature, not on its change from t0; flux_offset supplies the
  // rest. With p = 2, T = 310 and t0 = 300, they give 620 and -600, and static_flux_value gives
  // the same 20 in one step.
  addScalarColumns(at, nodes, temperature_, system.stiffness,
                   [&](double N, const Coord3D&) { return p * N; });
}

void PyroElectricity::flux_offset(const ElementEvaluator& at, const Flux& flux, double,
                                  SmallSystem& system) const {
  requireFlux(flux, polarization_, "Unexpected flux.");
  addTo(system.offsetVector(), coefficients(at) * -t0_);
}

void PyroElectricity::static_flux_value(const ElementEvaluator& at, const Flux& flux, double,
                                        SmallSystem& system) const {
  requireFlux(flux, polarization_, "Unexpected flux.");
  addTo(system.fluxVector(), coefficients(at) * (at.value(temperature_) - t0_));
}

void PyroElectricity::output(const ElementEvaluator& at, const PropertyOutput& output,
                             OutputVal& value) const {
  // The coupling energy is reported in the total alone, so the other energy types do not include
  // it.
  if (output.name() != "Energy" || output.getEnumParam("etype") != "Total") return;
  const double change = at.value(temperature_) - t0_;
  value += ScalarOutputVal(change * dot(coefficients(at), findElectricField(at)));
}

bool PyroElectricity::is_symmetric_K(const SubProblemBase& subproblem) const {
  // The temperature enters the polarization with no matching term here for the voltage in a heat
  // equation, so the matrix loses its symmetry once "Coulomb_Eqn" and the temperature are both
  // active.
  return !(subproblem.is_active_equation(Equation::getEquation("Coulomb_Eqn")) &&
           subproblem.is_defined_field(temperature_) && subproblem.is_active_field(temperature_));
}

}  // namespace zem
