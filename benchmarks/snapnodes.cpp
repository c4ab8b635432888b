// Node snapping. Its time should follow the elements; most of it goes to the homogeneity of the
// elements round the nodes of each candidate move.

#include "engine/modifiers/snap/snapnodes.h"

#include <benchmark/benchmark.h>

#include "common/runtime/random.h"
#include "engine/modifiers/skelmodcriterion.h"
#include "support/skeletonfixtures.h"

namespace zem {
namespace {

/// A sphere of radius 0.3 in voxels^3 voxels, and one application to the elements that it cuts.
void snapSphere(benchmark::State& state) {
  const int cubes = static_cast<int>(state.range(0));
  const int voxels = static_cast<int>(state.range(1));
  const auto microstructure =
      makeMicrostructure({voxels, voxels, voxels}, {1, 1, 1}, [voxels](const ICoord3D& v) {
        const Coord3D p = (Coord3D(v[0], v[1], v[2]) + Coord3D(0.5, 0.5, 0.5)) / voxels;
        return norm2(p - Coord3D(0.5, 0.5, 0.5)) < 0.09;
      });
  const auto skeleton = makeGrid(*microstructure, ICoord3D(cubes, cubes, cubes));
  state.counters["homogeneityBefore"] = skeleton->getHomogeneityIndex();
  SnapHeterogenous heterogeneous(1);
  AverageEnergy criterion(0.9);
  SnapNodes snap(heterogeneous, criterion);
  for ([[maybe_unused]] auto iteration : state) {
    rndmseed(1);
    SkeletonOwner<CDeputySkeleton> snapped = snap.snap(*skeleton);
    state.PauseTiming();
    snapped->incrementTimestamp();
    state.counters["snapped"] = snap.getNumSnapped();
    state.counters["homogeneityAfter"] = snapped->getHomogeneityIndex();
    snapped.reset();
    skeleton->activate();
    state.ResumeTiming();
  }
}
BENCHMARK(snapSphere)
    ->ArgNames({"cubes", "voxels"})
    ->Args({5, 50})
    ->Args({10, 100})
    ->Args({20, 200})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zem
