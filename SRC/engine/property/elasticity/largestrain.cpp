#include "engine/property/elasticity/largestrain.h"

#include "engine/material/cstrain.h"
#include "engine/property/kernels.h"

namespace zem {

SymTensor CLargeStrainElasticity::geometricStrain(const ElementEvaluator& at) const {
  return findGeometricStrain(at, true);
}

// With E = (G + Gᵀ + Gᵀ G) / 2, the derivative of row ij of C : E by u_k at a node is
// Σ_n C(ij, (k, n)) ∂N/∂x_n + Σ_m Σ_n G(k, m) C(ij, (m, n)) ∂N/∂x_n: row k of (1 + G) C_ij ∇N.
void CLargeStrainElasticity::flux_matrix(const ElementEvaluator& at, NodeRange nodes,
                                         const Flux& flux, double, SmallSystem& system) const {
  requireFlux(flux, stress_);
  const Matrix3 stretch = Matrix3::identity() + computeDisplacementGradient(at);
  addElasticColumns(at, nodes, displacement_, system.stiffness, cijkl(at),
                    [&](const Coord3D& v) { return stretch * v; });
}

}  // namespace zem
