// Fluxes that run down the gradient of a scalar field, such as heat flux and polarization.
#pragma once

#include "engine/property/tensorproperty.h"
#include "engine/tensors/symtensor.h"

namespace zem {

/// The flux is -K ∇φ, where K is the tensor and φ the field.
class GradientFlux : public TensorProperty<SymTensor, ElementDegree<FluxProperty>> {
public:
  void flux_matrix(const ElementEvaluator& at, NodeRange nodes, const Flux& flux, double time,
                   SmallSystem& system) const override;
  void static_flux_value(const ElementEvaluator& at, const Flux& flux, double time,
                         SmallSystem& system) const override;

protected:
  /// Throws ErrProgrammingError unless there are a scalar field and a vector flux of those names.
  GradientFlux(PyRef registration, std::string name, const SymTensor& tensor, Axes axes,
               std::string_view field, std::string_view flux);

private:
  const ScalarField& field_;
  const VectorFlux& flux_;
};

}  // namespace zem
