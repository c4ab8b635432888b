// The dense part of assembly: filling the system of each integration point and summing the rows of
// each element, for 40,000 ten-node tetrahedra of five points.
#include <benchmark/benchmark.h>

#include "engine/physics/equation.h"

namespace zem {
namespace {

constexpr int elements = 40'000, points = 5, nodes = 10;

template <class FluxKind>
void elementRows(benchmark::State& state) {
  FluxKind flux("flux");
  const int ndof = flux.divergence_dim(), columns = nodes * ndof;
  const DivergenceEquation equation("balance", flux, ndof);
  const std::vector<double> values(nodes, 0.1);
  const std::vector<Coord3D> gradients(nodes, {1, 2, 3});
  SmallSystem ofFlux(flux.ndof(), columns), own(ndof, columns);
  const std::vector<const SmallSystem*> fluxdata(Flux::count(), &ofFlux);
  ElementRows rows;

  for (auto _ : state) {
    for (int element = 0; element < elements; ++element) {
      rows.reset(columns, columns);
      for (int point = 0; point < points; ++point) {
        ofFlux.reset();
        own.reset();
        for (int node = 0; node < nodes; ++node) {
          if (ndof == 1) {
            ofFlux.stiffness.addColumn(node, values);
          } else {
            ofFlux.stiffness.addColumns(3 * node, gradients);
          }
        }
        equation.make_linear_system({0.2, values, gradients}, fluxdata, own, rows);
      }
      benchmark::DoNotOptimize(rows);
    }
  }
}

BENCHMARK(elementRows<VectorFlux>)->Unit(benchmark::kMillisecond);
BENCHMARK(elementRows<SymmetricTensorFlux>)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zem
