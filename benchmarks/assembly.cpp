// Assembly, solution and flux recovery of a two-phase cube of n³ grid cubes, in ten-node
// tetrahedra.
#include <iomanip>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include "support/solvefixtures.h"

namespace zem {
namespace {

enum Physics { heat, elastic };

Analysis analysisOf(const Composite& cube, Physics physics) {
  return cube.stretched(physics == heat ? Unknown{cube.temperature, cube.heatEquation}
                                        : Unknown{cube.displacement, cube.forceBalance});
}

void assemble(benchmark::State& state, Physics physics) {
  const Composite cube(static_cast<int>(state.range()), 2);
  Analysis analysis = analysisOf(cube, physics);
  for (auto _ : state) analysis.assemble();
}
BENCHMARK_CAPTURE(assemble, heat, heat)->Arg(20)->Arg(40)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(assemble, elastic, elastic)->Arg(20)->Arg(40)->Unit(benchmark::kMillisecond);

/// The partition, the views and conjugate gradients. The peak is the process's, so run it alone.
void solve(benchmark::State& state, Physics physics) {
  const Composite cube(static_cast<int>(state.range()), 2);
  Analysis analysis = analysisOf(cube, physics);
  analysis.assemble();
  for (auto _ : state) state.counters["iterations"] = analysis.solve(1e-10).iterations;
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024;
  state.SetLabel(concat(std::setprecision(11), "u.K.u = ", analysis.energy()));
}
// A second round would start from the solution.
BENCHMARK_CAPTURE(solve, heat, heat)->Arg(20)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(solve, elastic, elastic)->Arg(20)->Iterations(1)->Unit(benchmark::kMillisecond);

/// Recovery of the heat flux at every node, from the patch of each material around it.
void recover(benchmark::State& state) {
  const Composite cube(static_cast<int>(state.range()), 2);
  Analysis analysis = analysisOf(cube, heat);
  analysis.assemble();
  analysis.solve(1e-10);
  cube.mesh->setCurrentSubProblem(analysis.subproblem.get());
  addPatchesAroundNodes(*analysis.subproblem);
  Recovery& recovery = analysis.subproblem->recovery();
  for (auto _ : state) {
    recovery.init_nodalfluxes();
    recovery.recover_fluxes();
  }
  state.counters["elements"] = cube.mesh->nelements();
}
BENCHMARK(recover)->Arg(10)->Arg(20)->Arg(30)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zem
