// Elasticity with large rotations: the stress is C : E, with E Green's strain.
#pragma once

#include "engine/property/elasticity/elasticity.h"

namespace zem {

/// The law stays linear, so the stress is a quadratic function of the displacement gradient, and
/// its matrix, the exact derivative, is not symmetric.
class CLargeStrainElasticity : public Elasticity {
public:
  SymTensor geometricStrain(const ElementEvaluator& at) const override;
  void flux_matrix(const ElementEvaluator& at, NodeRange nodes, const Flux& flux, double time,
                   SmallSystem& system) const override;
  bool is_symmetric_K(const SubProblemBase&) const override { return false; }

protected:
  using Elasticity::Elasticity;
};

class CIsoLargeStrainElasticity final : public WithStiffness<CLargeStrainElasticity, Axes::lab> {
public:
  using WithStiffness::WithStiffness;
};

class CAnisoLargeStrainElasticity final
    : public WithStiffness<CLargeStrainElasticity, Axes::crystal> {
public:
  using WithStiffness::WithStiffness;
};

}  // namespace zem
