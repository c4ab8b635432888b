// A constant eigenstrain, such as that of a phase change.
#pragma once

#include "engine/property/eigenstrain/eigenstrain.h"
#include "engine/property/kernels.h"

namespace zem {

/// Its stress is an offset alone, so it has no matrix.
class StressFreeStrain : public Eigenstrain {
public:
  /// Along the lab axes. Zero until precompute, unless the orientation varies.
  SymTensor stressfreestrain(const ElementEvaluator& at) const { return tensor(at); }

  void flux_offset(const ElementEvaluator& at, const Flux& flux, double,
                   SmallSystem& system) const override {
    requireFlux(flux, stress_, "Unexpected flux.");
    addEigenstress(at, *elasticity_, stressfreestrain(at), system);
  }
  void output(const ElementEvaluator& at, const PropertyOutput& output,
              OutputVal& value) const override {
    addEigenstrainOutput(at, *elasticity_, stressfreestrain(at), {}, output, value);
  }

protected:
  using Eigenstrain::Eigenstrain;

  bool depends_on_fields() const override { return false; }
};

class IsotropicStressFreeStrain final : public StressFreeStrain {
public:
  IsotropicStressFreeStrain(PyRef registration, std::string name, double e)
      : StressFreeStrain(std::move(registration), std::move(name), e * SymTensor::identity(),
                         Axes::lab) {}
};

class AnisotropicStressFreeStrain final : public StressFreeStrain {
public:
  AnisotropicStressFreeStrain(PyRef registration, std::string name, const SymTensor& e)
      : StressFreeStrain(std::move(registration), std::move(name), e, Axes::crystal) {}
};

}  // namespace zem
