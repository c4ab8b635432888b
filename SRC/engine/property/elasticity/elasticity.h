// Linear elasticity: the stress is C : ε.
#pragma once

#include "engine/property/tensorproperty.h"
#include "engine/tensors/cijkl.h"

namespace zem {

/// Relates the flux "Stress" to the field "Displacement", and has the energy density ε : C : ε / 2.
class Elasticity : public ElementDegree<FluxProperty> {
public:
  static constexpr std::string_view type = "Elasticity";

  /// Along the lab axes.
  virtual Cijkl cijkl(const ElementEvaluator& at) const = 0;
  /// The small strain.
  virtual SymTensor geometricStrain(const ElementEvaluator& at) const;

  void flux_matrix(const ElementEvaluator& at, NodeRange nodes, const Flux& flux, double time,
                   SmallSystem& system) const override;
  void static_flux_value(const ElementEvaluator& at, const Flux& flux, double time,
                         SmallSystem& system) const override;
  void output(const ElementEvaluator& at, const PropertyOutput& output,
              OutputVal& value) const override;

protected:
  /// Throws ErrProgrammingError unless the field and the flux have been made.
  Elasticity(PyRef registration, std::string name);

  const ThreeVectorField& displacement_;
  const SymmetricTensorFlux& stress_;
};

/// Gives an Elasticity, or another Law that derives from it, a stiffness along those axes. The
/// constructor takes the registration, the Python face, the name and the stiffness.
template <class Law, Axes axes>
class WithStiffness : public PythonNative<TensorProperty<Cijkl, Law>> {
public:
  WithStiffness(PyRef registration, PyRef object, std::string name, const Cijkl& stiffness)
      : WithStiffness::PythonNative(std::move(registration), std::move(object), std::move(name),
                                    stiffness, axes) {}

  /// Along the lab axes, it needs no precompute.
  Cijkl cijkl(const ElementEvaluator& at) const override {
    return axes == Axes::lab ? this->givenTensor() : this->tensor(at);
  }
  const Cijkl& crystal_cijkl() const { return this->givenTensor(); }
};

class CIsoElasticityProp final : public WithStiffness<Elasticity, Axes::lab> {
public:
  using WithStiffness::WithStiffness;
};

class CAnisoElasticity final : public WithStiffness<Elasticity, Axes::crystal> {
public:
  using WithStiffness::WithStiffness;
};

/// Isotropic, with a shear modulus that is linear in the field "Temperature".
class ThermoElasticityProp final : public Elasticity {
public:
  /// Of `stiffness`, which holds at the temperature t0, only c11 and c12 are read.
  ThermoElasticityProp(PyRef registration, std::string name, const Cijkl& stiffness, double t0,
                       double dmudt);

  Cijkl cijkl(const ElementEvaluator& at) const override;

private:
  double lambda_, mu_, t0_, dmudt_;
  const ScalarField& temperature_;
};

}  // namespace zem
