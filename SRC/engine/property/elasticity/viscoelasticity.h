// Viscosity: a stress proportional to the rate of strain, g : ∂ε/∂t.
#pragma once

#include "engine/material/cstrain.h"
#include "engine/property/kernels.h"

namespace zem {

/// Writes only the damping block. The viscous stress is not part of the flux's value.
class ViscoElasticityProp final : public ElementDegree<FluxProperty> {
public:
  /// Throws ErrProgrammingError unless the field "Displacement" and the flux "Stress" have been
  /// made.
  ViscoElasticityProp(PyRef registration, std::string name, const Cijkl& viscosity)
      : ElementDegree(std::move(registration), std::move(name)),
        viscosity_(viscosity),
        displacement_(quantityNamed<ThreeVectorField>("Displacement")),
        stress_(quantityNamed<SymmetricTensorFlux>("Stress")) {}

  void flux_matrix(const ElementEvaluator& at, NodeRange nodes, const Flux& flux, double,
                   SmallSystem& system) const override {
    requireFlux(flux, stress_);
    addElasticColumns(at, nodes, displacement_, system.damping, viscosity_);
  }
  void static_flux_value(const ElementEvaluator&, const Flux&, double,
                         SmallSystem&) const override {}

private:
  Cijkl viscosity_;
  const ThreeVectorField& displacement_;
  const SymmetricTensorFlux& stress_;
};

}  // namespace zem
