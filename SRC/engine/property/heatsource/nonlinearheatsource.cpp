#include "engine/property/heatsource/nonlinearheatsource.h"

#include <array>
#include <cmath>

#include "engine/material/cstrain.h"
#include "engine/property/kernels.h"
#include "engine/property/testwaves.h"

namespace zem {
namespace {

using namespace testwaves;

/// A source as a function of the place, the time and the temperature, and its derivative by the
/// temperature.
struct TestSource {
  double (*source)(const Coord3D& p, double t, double T);
  double (*derivative)(const Coord3D& p, double t, double T);
};

/// A source for which T = f solves -ΔT = s(T), where -Δf = k f.
double cubicBalance(double T, double f, double k) {
  return -(T * T * T - T + f - f * f * f - k * f);
}
double cubicBalanceDerivative(const Coord3D&, double, double T) { return -(3 * T * T - 1); }

// clang-format off
constexpr std::array<TestSource, 6> testSources{{
  {[](const Coord3D&, double, double) { return 0.0; },
   [](const Coord3D&, double, double) { return 0.0; }},

  // T = sin(2πx) sin(3πy) sin(4πz), with k = 1.
  {[](const Coord3D& p, double, double T) { return cubicBalance(T, sines(p, 2, 3, 4), 29 * pi2); },
   cubicBalanceDerivative},

  // T = exp(-1.5t) sin(2πx) sin(3πy) sin(2πz), with k = 1 and c = 1.
  {[](const Coord3D& p, double t, double T) { return cubicBalance(T, std::exp(-1.5 * t) * sines(p, 2, 3, 2), 17 * pi2 - 1.5); },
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
    : VaryingForce(std::move(registration), std::move(name)),
      temperature_(quantityNamed<ScalarField>("Temperature")) {
  quantityNamed<VectorFlux>("Heat_Flux");
}

void NonlinearHeatSource::force_deriv_matrix(const ElementEvaluator& at, NodeRange nodes,
                                             const Equation&, double time,
                                             SmallSystem& system) const {
  const double d =
      nonlin_heat_source_deriv_wrt_temperature(at.position(), time, at.value(temperature_));
  addScalarColumns(at, nodes, temperature_, system.force_deriv,
                   [&](double N, const Coord3D&) { return -d * N; });
}

double testHeatSource(int test, const Coord3D& position, double time, double temperature) {
  return numberedRow(testSources, test).source(position, time, temperature);
}

double testHeatSourceDerivative(int test, const Coord3D& position, double time,
                                double temperature) {
  return numberedRow(testSources, test).derivative(position, time, temperature);
}

}  // namespace zem
