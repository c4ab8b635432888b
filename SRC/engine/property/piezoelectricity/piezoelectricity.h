// Piezoelectricity: strain moduli d couple the stress to the electric field and the polarization to
// the strain. With the stiffness C of the material's elasticity and e = C·d, the stress gains
// -eᵀ·E and the polarization e : ε.
#pragma once

#include "engine/property/elasticity/elasticity.h"
#include "engine/property/tensorproperty.h"
#include "engine/tensors/rank3tensor.h"

namespace zem {

/// Needs the material's "Elasticity", and for moduli along the crystal axes its "Orientation".
class PiezoElectricity : public TensorProperty<Rank3Tensor, ElementDegree<FluxProperty>> {
public:
  static constexpr std::string_view type = "PiezoElectricity";

  /// Along the lab axes.
  Rank3Tensor dijk(const ElementEvaluator& at) const { return tensor(at); }
  /// As the last precompute left them.
  const Rank3Tensor& dijk() const { return labTensor(); }

  void cross_reference(Material& material) override;
  /// For any flux but "Stress" and "Total_Polarization", these add nothing.
  void flux_matrix(const ElementEvaluator& at, NodeRange nodes, const Flux& flux, double time,
                   SmallSystem& system) const override;
  void static_flux_value(const ElementEvaluator& at, const Flux& flux, double time,
                         SmallSystem& system) const override;
  /// The strain d·E, added to "Piezoelectric" strain and taken from "Elastic"; and the coupling
  /// energy w = (C·d·E) : ε, taken in whole from the total and in halves from the elastic and the
  /// electric energies.
  void output(const ElementEvaluator& at, const PropertyOutput& output,
              OutputVal& value) const override;

protected:
  /// Throws ErrProgrammingError unless the fields and the fluxes have been made.
  PiezoElectricity(PyRef registration, std::string name, const Rank3Tensor& d, Axes axes);

private:
  Rank3Tensor stressModuli(const ElementEvaluator& at) const {
    return elasticity_->cijkl(at) * dijk(at);
  }

  const SymmetricTensorFlux& stress_;
  const ScalarField& voltage_;
  const VectorFlux& polarization_;
  const ThreeVectorField& displacement_;
  PropertyLink<Elasticity> elasticity_{*this};
};

class IsotropicPiezoElectricity final : public PiezoElectricity {
public:
  /// d(i, i, i) = d, and all else zero.
  IsotropicPiezoElectricity(PyRef registration, std::string name, double d)
      : PiezoElectricity(std::move(registration), std::move(name), Rank3Tensor::diagonal(d),
                         Axes::lab) {}
};

class AnisotropicPiezoElectricity final : public PiezoElectricity {
public:
  AnisotropicPiezoElectricity(PyRef registration, std::string name, const Rank3Tensor& d)
      : PiezoElectricity(std::move(registration), std::move(name), d, Axes::crystal) {}
};

}  // namespace zem
