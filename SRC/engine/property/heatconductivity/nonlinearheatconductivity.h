// Heat fluxes that are any function of the place, the time, the temperature and its gradient.
#pragma once

#include "engine/material/property.h"

namespace zem {

struct HeatState {
  Coord3D position;
  double time, temperature;
  Coord3D gradient;
};

/// Its flux matrix is the default one, by differences.
class NonlinearHeatConductivityNoDeriv : public ElementDegree<FluxProperty, InSpace::varying> {
public:
  void static_flux_value(const ElementEvaluator& at, const Flux& flux, double time,
                         SmallSystem& system) const override;

protected:
  NonlinearHeatConductivityNoDeriv(PyRef registration, std::string name);

  virtual Coord3D nonlin_heat_flux(const HeatState& state) const = 0;
  HeatState stateAt(const ElementEvaluator& at, double time) const;

  const ScalarField& temperature_;
  const VectorFlux& heatFlux_;
};

class NonlinearHeatConductivity : public NonlinearHeatConductivityNoDeriv {
public:
  void flux_matrix(const ElementEvaluator& at, NodeRange nodes, const Flux& flux, double time,
                   SmallSystem& system) const override;

protected:
  using NonlinearHeatConductivityNoDeriv::NonlinearHeatConductivityNoDeriv;

  virtual Coord3D nonlin_heat_flux_deriv_wrt_temperature(const HeatState& state) const = 0;
  /// Entry (i, j) is the derivative of the flux's component i by the gradient's component j.
  virtual Matrix3 nonlin_heat_flux_deriv_wrt_temperature_gradient(const HeatState& state) const = 0;
};

// Three laws to test solvers with, numbered from 1, which depend on the gradient alone. Any other
// number gives no flux.

Coord3D testHeatFlux(int test, const Coord3D& gradient);
Matrix3 testHeatFluxDerivative(int test, const Coord3D& gradient);

/// The law of that number, over either base.
template <class Base>
class TestHeatConductivityLaw : public Base {
public:
  TestHeatConductivityLaw(PyRef registration, std::string name, int test)
      : Base(std::move(registration), std::move(name)), test_(test) {}

protected:
  Coord3D nonlin_heat_flux(const HeatState& state) const override {
    return testHeatFlux(test_, state.gradient);
  }

  int test_;
};

class TestNonlinearHeatConductivityNoDeriv final
    : public TestHeatConductivityLaw<NonlinearHeatConductivityNoDeriv> {
public:
  using TestHeatConductivityLaw::TestHeatConductivityLaw;
};

class TestNonlinearHeatConductivity final
    : public TestHeatConductivityLaw<NonlinearHeatConductivity> {
public:
  using TestHeatConductivityLaw::TestHeatConductivityLaw;

private:
  Coord3D nonlin_heat_flux_deriv_wrt_temperature(const HeatState&) const override { return {}; }
  Matrix3 nonlin_heat_flux_deriv_wrt_temperature_gradient(const HeatState& state) const override {
    return testHeatFluxDerivative(test_, state.gradient);
  }
};

}  // namespace zem
