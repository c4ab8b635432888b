// The stress that relaxes a skeleton: treated as an elastic body, each element wants to shrink in
// proportion to its homogeneity energy and to become rounder.
#pragma once

#include "engine/material/propertylink.h"
#include "engine/property/elasticity/elasticity.h"
#include "engine/tensors/symmmatrix.h"

namespace zem {

/// Adds to the flux "Stress" the offset C : e, with C the stiffness of the material's elasticity
/// and e = gamma (alpha h (1 + h) I + (1 - alpha) S) the strain that relaxes the element: h is the
/// homogeneity energy of its skeleton element, S its shape tensor. That is the eigenstress of the
/// eigenstrain -e. The element is read where the mesh has it, undisplaced.
class SkeletonRelaxationRate final : public FluxProperty {
public:
  /// Throws ErrProgrammingError unless the flux "Stress" has been made.
  SkeletonRelaxationRate(PyRef registration, std::string name, double gamma, double alpha);

  double gamma() const { return gamma_; }
  double alpha() const { return alpha_; }

  /// The deviatoric second moment of the element's nodes about their centroid, over twice its
  /// trace: zero for a regular tetrahedron, and for nodes along x, diag(1/3, -1/6, -1/6). Zero if
  /// the nodes coincide.
  static SymmMatrix3 shapetensor(const Element& element);

  /// Throws ErrNoSuchProperty, or ErrPropertyMissing, if the material has no "Elasticity".
  void cross_reference(Material& material) override { elasticity_.link(material); }
  bool constant_in_space() const override { return true; }
  int integration_order(const SubProblemBase&, const Element&) const override { return 0; }
  void flux_offset(const ElementEvaluator& at, const Flux& flux, double time,
                   SmallSystem& system) const override;

private:
  bool depends_on_fields() const override { return false; }

  double gamma_, alpha_;
  PropertyLink<Elasticity> elasticity_{*this};
  const SymmetricTensorFlux& stress_;
};

}  // namespace zem
