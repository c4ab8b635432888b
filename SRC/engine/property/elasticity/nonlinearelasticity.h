// Stresses that are any function of the place, the time, the displacement and its gradient.
#pragma once

#include <array>

#include "engine/material/property.h"

namespace zem {

struct DisplacementState {
  Coord3D position;
  double time;
  Coord3D displacement;
  /// Entry (i, j) is the derivative of component i along axis j.
  Matrix3 gradient;
};

/// [i][j][k] is the derivative of the stress's entry (i, j) by the displacement's component k.
using SmallTensor3 = std::array<std::array<std::array<double, 3>, 3>, 3>;
/// [i][j][k][l] is the derivative of the stress's entry (i, j) by the gradient's entry (k, l).
using SmallTensor4 = std::array<SmallTensor3, 3>;

/// Its flux matrix is the default one, by differences.
class GeneralNonlinearElasticityNoDeriv : public ElementDegree<FluxProperty, InSpace::varying> {
public:
  void static_flux_value(const ElementEvaluator& at, const Flux& flux, double time,
                         SmallSystem& system) const override;

protected:
  /// Throws ErrProgrammingError unless the field "Displacement" and the flux "Stress" have been
  /// made.
  GeneralNonlinearElasticityNoDeriv(PyRef registration, std::string name);

  /// Only the diagonal and the upper triangle are read.
  virtual Matrix3 nonlin_stress(const DisplacementState& state) const = 0;
  DisplacementState stateAt(const ElementEvaluator& at, double time) const;

  const ThreeVectorField& displacement_;
  const SymmetricTensorFlux& stress_;
};

class GeneralNonlinearElasticity : public GeneralNonlinearElasticityNoDeriv {
public:
  void flux_matrix(const ElementEvaluator& at, NodeRange nodes, const Flux& flux, double time,
                   SmallSystem& system) const override;

protected:
  using GeneralNonlinearElasticityNoDeriv::GeneralNonlinearElasticityNoDeriv;

  // Of the entries that nonlin_stress gives.
  virtual SmallTensor3 nonlin_stress_deriv_wrt_displacement(
      const DisplacementState& state) const = 0;
  virtual SmallTensor4 nonlin_stress_deriv_wrt_displacement_gradient(
      const DisplacementState& state) const = 0;
};

// Two laws to test solvers with, numbered from 1, which depend on the gradient alone. Any other
// number gives no stress.

Matrix3 testStress(int test, const Matrix3& gradient);
SmallTensor4 testStressDerivative(int test, const Matrix3& gradient);

/// The law of that number, over either base.
template <class Base>
class TestElasticityLaw : public Base {
public:
  TestElasticityLaw(PyRef registration, std::string name, int test)
      : Base(std::move(registration), std::move(name)), test_(test) {}

protected:
  Matrix3 nonlin_stress(const DisplacementState& state) const override {
    return testStress(test_, state.gradient);
  }

  int test_;
};

class TestGeneralNonlinearElasticityNoDeriv final
    : public TestElasticityLaw<GeneralNonlinearElasticityNoDeriv> {
public:
  using TestElasticityLaw::TestElasticityLaw;
};

class TestGeneralNonlinearElasticity final : public TestElasticityLaw<GeneralNonlinearElasticity> {
public:
  using TestElasticityLaw::TestElasticityLaw;

private:
  SmallTensor3 nonlin_stress_deriv_wrt_displacement(const DisplacementState&) const override {
    return {};
  }
  SmallTensor4 nonlin_stress_deriv_wrt_displacement_gradient(
      const DisplacementState& state) const override {
    return testStressDerivative(test_, state.gradient);
  }
};

}  // namespace zem
