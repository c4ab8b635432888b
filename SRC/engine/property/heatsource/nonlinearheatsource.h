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

double testHeatSource(int test, const Coord3D& position, double time, double temperature);
double testHeatSourceDerivative(int test, const Coord3D& position, double time, double temperature);

/// The source of that number, over either base.
template <class Base>
class TestHeatSourceLaw : public Base {
public:
  TestHeatSourceLaw(PyRef registration, std::string name, int test)
      : Base(std::move(registration), std::move(name)), test_(test) {}

protected:
  double nonlin_heat_source(const Coord3D& position, double time,
                            double temperature) const override {
    return testHeatSource(test_, position, time, temperature);
  }

  int test_;
};

class TestNonlinearHeatSourceNoDeriv final : public TestHeatSourceLaw<NonlinearHeatSourceNoDeriv> {
public:
  using TestHeatSourceLaw::TestHeatSourceLaw;
};

class TestNonlinearHeatSource final : public TestHeatSourceLaw<NonlinearHeatSource> {
public:
  using TestHeatSourceLaw::TestHeatSourceLaw;

private:
  double nonlin_heat_source_deriv_wrt_temperature(const Coord3D& position, double time,
                                                  double temperature) const override {
    return testHeatSourceDerivative(test_, position, time, temperature);
  }
};

}  // namespace zem
