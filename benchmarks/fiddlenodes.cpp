// One sweep of annealing or smoothing over every node, on a sphere in 100^3 voxels. Sweeps are
// linear: twice the cubes along each side should take about eight times as long.

#include "engine/modifiers/fiddlenodes.h"

#include <benchmark/benchmark.h>

#include "common/runtime/random.h"
#include "engine/modifiers/skelmodcriterion.h"
#include "support/skeletonfixtures.h"

namespace zem {
namespace {

// Runs coreProcess on the deputy that apply returns, starting from the same skeleton each time,
// and reports the homogeneity before and after. The parameters go to the Fiddler's constructor
// behind the shared arguments: 0.5 for Anneal, none for Smooth.
template <class Fiddler, class... Parameters>
void sweep(benchmark::State& state, Parameters... parameters) {
  const auto microstructure = makeMicrostructure({100, 100, 100}, {1, 1, 1}, [](const ICoord3D& v) {
    // Voxel indices run from 0 to 99, so 49.5 is the middle of each axis.
    return norm(Coord3D(v) - Coord3D(49.5, 49.5, 49.5)) < 35;
  });
  const int n = static_cast<int>(state.range(0));
  const auto skeleton = makeGrid(*microstructure, {n, n, n});
  const AverageEnergy criterion(0.9);
  AllNodes targets;
  Fiddler fiddler(targets, criterion, 0, parameters...);
  rndmseed(1);
  double before = skeleton->getHomogeneityIndex(), after = before;
  for ([[maybe_unused]] auto iteration : state) {
    // Making the deputy and measuring it afterwards stay off the clock, so that the time is that
    // of coreProcess.
    state.PauseTiming();
    SkeletonOwner<CDeputySkeleton> deputy(
        static_cast<CDeputySkeleton*>(fiddler.apply(skeleton.get())));
    deputy->activate();
    state.ResumeTiming();
    fiddler.coreProcess(*deputy);
    state.PauseTiming();
    deputy->incrementTimestamp();
    // Each iteration overwrites this, so the counter shows the last sweep.
    after = deputy->getHomogeneityIndex();
    state.ResumeTiming();
  }
  state.counters["elements"] = skeleton->nelements();
  state.counters["before"] = before;
  state.counters["after"] = after;
}

void anneal(benchmark::State& state) { sweep<Anneal>(state, 0.5); }
void smooth(benchmark::State& state) { sweep<Smooth>(state); }

BENCHMARK(anneal)->ArgName("cubes")->Arg(10)->Arg(20)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(smooth)->ArgName("cubes")->Arg(10)->Arg(20)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zem
