#include "engine/property/heatsource/nonlinearheatsource.h"

#include <array>
#include <cmath>
#include <numbers>

#include "engine/material/cstrain.h"
#include "engine/property/kernels.h"

namespace zem {
namespace {

using std::numbers::pi;
constexpr double pi2 = pi * pi;

/// A source as a function of the place, the time and the temperature, and its derivative by the
/// temperature.
struct TestSource {
  double (*source)(const Coord3D& p, double t, double T);
  double (*derivative)(const Coord3D& p, double t, double T);
};

/// The source for which the solution of -ΔT = s is f, where -Δf = k f.
double cubicBalance(double T, double f, double k) {
  return -(T * T * T - T + f - f * f * f - k * f);
}
double cubicBalanceDerivative(const Coord3D&, double, double T) { return -(3 * T * T - 1); }

double f1(const Coord3D& p) {
  return std::sin(2 * pi * p[0]) * std::sin(3 * pi * p[1]) * std::sin(4 * pi * p[2]);
}
double f2(const Coord3D& p, double t) {
  return std::exp(-1.5 * t) * std::sin(2 * pi * p[0]) * std::sin(3 * pi * p[1]) *
         std::sin(2 * pi * p[2]);
}

// clang-format off
constexpr std::array<TestSource, 6> testSources{{
  {[](const Coord3D&, double, double) { return 0.0; },
   [](const Coord3D&, double, double) { return 0.0; }},

  // T = f1 with k = 1.
  {[](const Coord3D& p, double, double T) { return cubicBalance(T, f1(p), 29 * pi2); },
   cubicBalanceDerivative},

  // T = f2 with k = 1 and c = 1.
  {[](const Coord3D& p, double t, double T) { return cubicBalance(T, f2(p, t), 17 * pi2 - 1.5); },
   cubicBalanceDerivative},

  {[](const Coord3D&, double, double T) { return -4 * std::exp(T); },
   [](const Coord3D&, double, double T) { return -4 * std::exp(T); }},

  {[](const Coord3D&, double, double T) { return -2 * T * T * T; },
   [](const Coord3D&, double, double T) { return -6 * T * T; }},

  {[](const Coord3D&, double, double T) { return -(8 * std::exp(2 * T) - 2); },
   [](const Coord3D&, double, double T) { return -16 * std::exp(2 * T); }},
}};
// clang-format on

}  // namespace

NonlinearHeatSourceNoDeriv::NonlinearHeatSourceNoDeriv(PyRef registration, std::string name)
    : EqnProperty(std::move(registration), std::move(name)),
      temperature_(quantityNamed<ScalarField>("Temperature")) {
  quantityNamed<VectorFlux>("Heat_Flux");
}

void NonlinearHeatSourceNoDeriv::force_value(const ElementEvaluator& at, const Equation&,
                                             double time, SmallSystem& system) const {
  system.force_vector_element(0) -= nonlin_heat_source(at.position(), time, at.value(temperature_));
}

void NonlinearHeatSource::force_deriv_matrix(const ElementEvaluator& at, NodeRange nodes,
                                             const Equation&, double time,
                                             SmallSystem& system) const {
  const double d =
      nonlin_heat_source_deriv_wrt_temperature(at.position(), time, at.value(temperature_));
  addScalarColumns(at, nodes, temperature_, system.force_deriv,
                   [&](double N, const Coord3D&) { return -d * N; });
}

double TestNonlinearHeatSourceNoDeriv::nonlin_heat_source(const Coord3D& position, double time,
                                                          double temperature) const {
  return numberedRow(testSources, test_).source(position, time, temperature);
}

double TestNonlinearHeatSource::nonlin_heat_source(const Coord3D& position, double time,
                                                   double temperature) const {
  return numberedRow(testSources, test_).source(position, time, temperature);
}

double TestNonlinearHeatSource::nonlin_heat_source_deriv_wrt_temperature(const Coord3D& position,
                                                                         double time,
                                                                         double temperature) const {
  return numberedRow(testSources, test_).derivative(position, time, temperature);
}

}  // namespace zem
