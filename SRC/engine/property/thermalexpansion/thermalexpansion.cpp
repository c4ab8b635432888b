/*
 * Splits the stress of the strain α (T - T0) into a part linear in the temperature, which goes
 * into the stiffness matrix, and a constant part, which goes into the offset. With T0 = 300 and T
 * = 310, the matrix contributes -310 C : α and the offset +300 C : α, leaving -10 C : α. Output
 * instead evaluates the whole strain at the point.
 */
#include "engine/property/thermalexpansion/thermalexpansion.h"

#include "engine/material/cstrain.h"
#include "engine/property/kernels.h"

namespace zem {

ThermalExpansion::ThermalExpansion(PyRef registration, std::string name, const SymTensor& alpha,
                                   Axes axes, double t0)
    : Eigenstrain(std::move(registration), std::move(name), alpha, axes),
      t0_(t0),
      temperature_(quantityNamed<ScalarField>("Temperature")) {}

void ThermalExpansion::flux_matrix(const ElementEvaluator& at, NodeRange nodes, const Flux& flux,
                                   double, SmallSystem& system) const {
  requireFlux(flux, stress_, "Unexpected flux.");
  // The same for every node, so it is computed once and only scaled by each shape function below.
  const SymTensor perDegree = elasticity_->cijkl(at) * expansiontensor(at);
  addScalarColumns(at, nodes, temperature_, system.stiffness,
                   [&](double N, const Coord3D&) { return perDegree * -N; });
}

void ThermalExpansion::flux_offset(const ElementEvaluator& at, const Flux& flux, double,
                                   SmallSystem& system) const {
  requireFlux(flux, stress_, "Unexpected flux.");
  // The eigenstress of a strain e is -C : e, so the negated T0 makes this term positive.
  addEigenstress(at, *elasticity_, expansiontensor(at) * -t0_, system);
}

void ThermalExpansion::output(const ElementEvaluator& at, const PropertyOutput& output,
                              OutputVal& value) const {
  const SymTensor strain = expansiontensor(at) * (at.value(temperature_) - t0_);
  addEigenstrainOutput(at, *elasticity_, strain, "Thermal", output, value);
}

bool ThermalExpansion::is_symmetric_K(const SubProblemBase& subproblem) const {
  // Asks whether the field is defined before asking whether it is active.
  return !(subproblem.is_active_equation(Equation::getEquation("Force_Balance")) &&
           subproblem.is_defined_field(temperature_) && subproblem.is_active_field(temperature_));
}

}  // namespace zem
