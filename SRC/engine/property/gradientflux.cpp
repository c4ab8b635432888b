/*
 * Computes a flux as minus a tensor times the gradient of a scalar field, together with its
 * matrix. The flux is linear in the field, so the matrix does not depend on the field's current
 * values.
 */
#include "engine/property/gradientflux.h"

#include "engine/material/cstrain.h"
#include "engine/property/kernels.h"

namespace zem {

GradientFlux::GradientFlux(PyRef registration, std::string name, const SymTensor& tensor, Axes axes,
                           std::string_view field, std::string_view flux)
    : TensorProperty(std::move(registration), std::move(name), tensor, axes),
      field_(quantityNamed<ScalarField>(field)),
      flux_(quantityNamed<VectorFlux>(flux)) {}

void GradientFlux::flux_matrix(const ElementEvaluator& at, NodeRange nodes, const Flux& flux,
                               double, SmallSystem& system) const {
  requireFlux(flux, flux_);
  const SymTensor k = tensor(at);
  // The minus sign must match the one in static_flux_value. With K twice the identity and dN = (1,
  // 0, 0), the column is (-2, 0, 0).
  addScalarColumns(at, nodes, field_, system.stiffness,
                   [&](double, const Coord3D& dN) { return -(k * dN); });
}

void GradientFlux::static_flux_value(const ElementEvaluator& at, const Flux&, double,
                                     SmallSystem& system) const {
  addTo(system.fluxVector(), -(tensor(at) * at.gradient(field_)));
}

}  // namespace zem
