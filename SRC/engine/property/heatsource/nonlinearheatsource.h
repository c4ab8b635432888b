// Heat sources that are any function of the place, the time and the temperature.
#pragma once

#include "engine/property/varyingforce.h"

namespace zem {

/// Enters the first row of its equation negated, as a uniform source does. Its derivative is the
/// default one, by differences.
class NonlinearHeatSourceNoDeriv : public VaryingForce<double> {
protected:
  /// Throws ErrProgrammingError unless the field "Temperature" and the flux "Heat_Flux" have been
  /// made.
  NonlinearHeatSourceNoDeriv(PyRef registration, std::string name);

  virtual double nonlin_heat_source(const Coord3D& position, double time,
                                    double temperature) const = 0;

  const ScalarField& temperature_;

private:
  double term(const ElementEvaluator& at, double time) const final {
    return -nonlin_heat_source(at.position(), time, at.value(temperature_));
  }
};

class NonlinearHeatSource : public NonlinearHeatSourceNoDeriv {
public:
  void force_deriv_matrix(const ElementEvaluator& at, NodeRange nodes, const Equation& equation,
                          double time, SmallSystem& system) const override;

protected:
  using NonlinearHeatSourceNoDeriv::NonlinearHeatSourceNoDeriv;

  virtual double nonlin_heat_source_deriv_wrt_temperature(const Coord3D& position, double time,
                                                          double temperature) const = 0;
};

// Five sources to test solvers with, numbered from 1. Any other number gives none.

class TestNonlinearHeatSourceNoDeriv final : public NonlinearHeatSourceNoDeriv {
public:
  TestNonlinearHeatSourceNoDeriv(PyRef registration, std::string name, int test)
      : NonlinearHeatSourceNoDeriv(std::move(registration), std::move(name)), test_(test) {}

private:
  double nonlin_heat_source(const Coord3D& position, double time,
                            double temperature) const override;

  int test_;
};

class TestNonlinearHeatSource final : public NonlinearHeatSource {
public:
  TestNonlinearHeatSource(PyRef registration, std::string name, int test)
      : NonlinearHeatSource(std::move(registration), std::move(name)), test_(test) {}

private:
  double nonlin_heat_source(const Coord3D& position, double time,
                            double temperature) const override;
  double nonlin_heat_source_deriv_wrt_temperature(const Coord3D& position, double time,
                                                  double temperature) const override;

  int test_;
};

}  // namespace zem
