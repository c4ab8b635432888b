/*
 * Turns a heat flux law, which may depend on the place, the time, the temperature and its
 * gradient, into the flux's value and its matrix. Both evaluate the law at the state that stateAt
 * gathers, so the matrix is the derivative at the same temperature as the value. The test laws are
 * a table of flux and derivative pairs that have to be kept consistent with each other.
 */
#include "engine/property/heatconductivity/nonlinearheatconductivity.h"

#include <array>
#include <cmath>

#include "engine/material/cstrain.h"
#include "engine/property/kernels.h"

namespace zem {
namespace {

/// A flux as a function of the gradient (x, y, z) alone, and its derivative, which is symmetric.
struct TestLaw {
  Coord3D (*flux)(double x, double y, double z);
  SymTensor (*derivative)(double x, double y, double z);
};

// clang-format off
constexpr std::array<TestLaw, 4> testLaws{{
  {[](double, double, double) { return Coord3D(); },
   [](double, double, double) { return SymTensor(); }},

  {[](double x, double y, double) {
     // No heat flows along z here. At x = 1 the x component is -4/3 and its slope is -2.
     return Coord3D(-x - x * x * x / 3, -y - y * y * y * y * y / 50, 0); },
   [](double x, double y, double) {
     return SymTensor(-1 - x * x, -1 - y * y * y * y / 10, 0, 0, 0, 0); }},

  {[](double x, double y, double z) {
     return Coord3D(-x - x * x * x - z / 20, -y - y * y * y - z / 20, -x / 20 - y / 20 - std::atan(z)); },
   [](double x, double y, double z) {
     // The two entries of -0.05 couple z with x and with y, and the last, for xy, is zero.
     return SymTensor(-1 - 3 * x * x, -1 - 3 * y * y, -1 / (z * z + 1), -0.05, -0.05, 0); }},

  {[](double x, double y, double z) {
     // Each component levels off, staying below π/2 in size however steep the gradient, while its
     // slope falls from -1 at zero to -0.5 at 1.
     return Coord3D(-std::atan(x), -std::atan(y), -std::atan(z)); },
   [](double x, double y, double z) {
     return SymTensor(-1 / (x * x + 1), -1 / (y * y + 1), -1 / (z * z + 1), 0, 0, 0); }},
}};
// clang-format on

}  // namespace

NonlinearHeatConductivityNoDeriv::NonlinearHeatConductivityNoDeriv(PyRef registration,
                                                                   std::string name)
    : ElementDegree(std::move(registration), std::move(name)),
      temperature_(quantityNamed<ScalarField>("Temperature")),
      heatFlux_(quantityNamed<VectorFlux>("Heat_Flux")) {}

HeatState NonlinearHeatConductivityNoDeriv::stateAt(const ElementEvaluator& at, double time) const {
  return {at.position(), time, at.value(temperature_), at.gradient(temperature_)};
}

void NonlinearHeatConductivityNoDeriv::static_flux_value(const ElementEvaluator& at, const Flux&,
                                                         double time, SmallSystem& system) const {
  // Added without a change of sign: a law returns the flux itself, so the minus of heat running
  // down the gradient belongs inside the law.
  addTo(system.fluxVector(), nonlin_heat_flux(stateAt(at, time)));
}

void NonlinearHeatConductivity::flux_matrix(const ElementEvaluator& at, NodeRange nodes,
                                            const Flux& flux, double time,
                                            SmallSystem& system) const {
  requireFlux(flux, heatFlux_);
  const HeatState state = stateAt(at, time);
  const Coord3D byValue = nonlin_heat_flux_deriv_wrt_temperature(state);
  const Matrix3 byGradient = nonlin_heat_flux_deriv_wrt_temperature_gradient(state);
  // A change at one node alters the temperature by N and its gradient by dN, hence the two terms.
  // No minus appears, since the derivatives already carry the law's sign.
  addScalarColumns(at, nodes, temperature_, system.stiffness,
                   [&](double N, const Coord3D& dN) { return byValue * N + byGradient * dN; });
}

Coord3D testHeatFlux(int test, const Coord3D& g) {
  return numberedRow(testLaws, test).flux(g[0], g[1], g[2]);
}

Matrix3 testHeatFluxDerivative(int test, const Coord3D& g) {
  // The table keeps the derivative in its symmetric form, and the caller needs the full matrix to
  // multiply dN.
  return numberedRow(testLaws, test).derivative(g[0], g[1], g[2]).matrix();
}

}  // namespace zem
