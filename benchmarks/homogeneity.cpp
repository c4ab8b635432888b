// The homogeneity of 320,000 elements over a sphere in 200^3 voxels, boundaries included.

#include <benchmark/benchmark.h>
#include <oneapi/tbb/global_control.h>

#include "support/skeletonfixtures.h"

namespace zem {
namespace {

void homogeneityIndex(benchmark::State& state) {
  // Lives to the end of the function, so the cap of 1 or 8 threads holds for the setup as well as
  // the loop.
  const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, state.range(1));
  const auto microstructure = makeMicrostructure({200, 200, 200}, {1, 1, 1}, [](const ICoord3D& v) {
    return norm(Coord3D(v) - Coord3D(99.5, 99.5, 99.5)) < 80;
  });
  // 64,000 cubes of five elements each; a cube is 200 / 40 = 5 voxels wide.
  const ICoord3D cubes(40, 40, 40);
  const auto skeleton =
      state.range(0) ? makeJitteredGrid(*microstructure, cubes) : makeGrid(*microstructure, cubes);
  for ([[maybe_unused]] auto iteration : state) {
    // Runs on the clock, so its cost is part of the reported time.
    microstructure->recategorize();
    state.counters["index"] = skeleton->getHomogeneityIndex();
  }
}
BENCHMARK(homogeneityIndex)
    ->ArgNames({"jittered", "threads"})
    ->ArgsProduct({{0, 1}, {1, 8}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zem
