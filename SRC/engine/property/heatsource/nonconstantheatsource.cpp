#include "engine/property/heatsource/nonconstantheatsource.h"

#include <array>
#include <cmath>

#include "engine/material/cstrain.h"
#include "engine/property/kernels.h"
#include "engine/property/testwaves.h"

namespace zem {
namespace {

using namespace testwaves;

using Source = double (*)(const Here&);

// Those marked are the sources of known temperatures, for a conductivity k, linear or one of the
// nonlinear test laws, and a heat capacity c. Where a constant is written out, it is 13π² - 1.5 or
// 5π² as the table has always stored it, a unit or two in the last place from the product of pi.
// clang-format off
constexpr std::array<Source, 9> sources{
  [](const Here&) { return 0.0; },

  // T = Sx Sy Sz, with k = 1.
  [](const Here& h) { return 29 * pi2 * h.Sx * h.Sy * h.Sz; },

  [](const Here& h) {
    const double P = h.Sx * h.Sy * h.Sz, a = 2 * pi * h.Cx * h.Sy * h.Sz,
                 b = 3 * pi * h.Sx * h.Cy * h.Sz;
    return P * (29 * pi2 + 4 * pi2 * a * a + 0.9 * pi2 * b * b * b * b); },

  // T = exp(-1.5 t) Sx Sy, with k = 1 and c = 1.
  [](const Here& h) { return 126.80485721416167 * std::exp(-1.5 * h.t) * h.Sx * h.Sy; },

  [](const Here& h) {
    const double a = 2 * pi * h.Cx * h.Sy, b = 3 * pi * h.Sx * h.Cy;
    const double p = -4 * pi2 * h.Sx * h.Sy, r = -9 * pi2 * h.Sx * h.Sy,
                 u = 6 * pi2 * h.Cx * h.Cy, o = std::tan((a + b) / 20);
    return -((1 + 3 * a * a) * p + (1 + 3 * b * b) * r - (p + u) * (1 + o * o) / 400 -
             (u + r) * (1 + o * o) / 400); },

  // T = Sx Sy Sz, with the law 3.
  [](const Here& h) {
    const double a = 2 * pi * h.Cx * h.Sy * h.Sz, b = 3 * pi * h.Sx * h.Cy * h.Sz,
                 c = 4 * pi * h.Sx * h.Sy * h.Cz;
    return pi2 * h.Sx * h.Sy * h.Sz * (4 / (1 + a * a) + 9 / (1 + b * b) + 16 / (1 + c * c)); },

  // T = exp(-1.5 t) Sx Sy, with the law 1 and c = 1.
  [](const Here& h) {
    const double E = std::exp(-1.5 * h.t), a = 2 * pi * E * h.Cx * h.Sy,
                 b = 3 * pi * E * h.Sx * h.Cy;
    return -((1 + b * b * b * b / 10) * (-9 * pi2 * E * h.Sx * h.Sy) +
             (1 + a * a) * (-4 * pi2 * E * h.Sx * h.Sy) + 1.5 * E * h.Sx * h.Sy); },

  // A wave that travels along x. Its second derivative has sin(3πw) where sin(πw) would make it
  // exact, so this one matches no known temperature; the tables keep it as it has always been.
  [](const Here& h) {
    const double w = h.x - 1.5 * h.t, Sw = std::sin(pi * w), Cw = std::cos(pi * w);
    const double a = 2 * pi * h.Cx * h.Sy * Sw + pi * h.Sx * h.Sy * Cw,
                 b = 3 * pi * h.Sx * h.Cy * Sw;
    return -((1 + b * b * b * b / 10) * (-9 * pi2 * h.Sx * h.Sy * Sw) +
             (1 + a * a) * (4 * pi2 * h.Cx * h.Sy * Cw - 49.348022005446786 * h.Sx * h.Sy * std::sin(3 * pi * w)) +
             1.5 * pi * h.Sx * h.Sy * Cw); },

  [](const Here& h) {
    const double X = h.x * h.x - h.x, Y = h.y * h.y - h.y, E = std::exp(3 * h.t * h.x);
    const double a = (3 * h.t * X * E + (2 * h.x - 1) * E) * Y, b = (2 * h.y - 1) * X * E;
    return -((1 + b * b * b * b / 10) * 2 * X * E +
             (1 + a * a) * (9 * h.t * h.t * X * E + 6 * h.t * (2 * h.x - 1) * E + 2 * E) * Y -
             300 * h.x * X * Y * E); },
};
// clang-format on

}  // namespace

NonconstantHeatSource::NonconstantHeatSource(PyRef registration, std::string name)
    : VaryingForce(std::move(registration), std::move(name)) {
  quantityNamed<VectorFlux>("Heat_Flux");
}

double TestNonconstantHeatSource::nonconst_heat_source(const Coord3D& position, double time) const {
  return numberedRow(sources, test_)(Here(position, time));
}

}  // namespace zem
