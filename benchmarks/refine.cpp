// Refinement. Its time should follow the elements; most of it goes to the homogeneity of the
// candidates in the elements that straddle a boundary between categories.

#include "engine/modifiers/refine/refine.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include "support/skeletonfixtures.h"

namespace zem {
namespace {

ICoord3D cubes(const benchmark::State& state) {
  return ICoord3D(1, 1, 1) * static_cast<int>(state.range(0));
}

/// Compare with createGrid of the skeleton benchmarks at twice the cubes, the same elements.
void refineHomogeneous(benchmark::State& state) {
  const auto microstructure = makeMicrostructure({4, 4, 4}, {1, 1, 1});
  const auto skeleton = makeGrid(*microstructure, cubes(state));
  skeleton->getHomogeneityIndex();
  CheckAllElements all;
  Unconditionally always;
  Refine refine(&all, &always, 0.9);
  for ([[maybe_unused]] auto iteration : state) {
    SkeletonOwner<CSkeleton> fine = refine.refine(*skeleton);
    state.PauseTiming();
    refine.cleanUp();
    fine.reset();
    malloc_trim(0);  // as the skeleton benchmarks do
    state.ResumeTiming();
  }
}
// Each 20^3 refinement takes about a second, so that the default half second would time only one.
BENCHMARK(refineHomogeneous)->Arg(10)->Arg(20)->MinTime(4)->Unit(benchmark::kMillisecond);

/// A sphere of radius 0.3 in voxels^3 voxels, and the elements that it cuts refined once, as a
/// user would to fit the skeleton to it; with the new nodes at midpoints, or snapped to the sphere.
void refineSphere(benchmark::State& state) {
  const int voxels = static_cast<int>(state.range(1));
  const auto microstructure =
      makeMicrostructure({voxels, voxels, voxels}, {1, 1, 1}, [voxels](const ICoord3D& v) {
        const Coord3D p = (Coord3D(v[0], v[1], v[2]) + Coord3D(0.5, 0.5, 0.5)) / voxels;
        return norm2(p - Coord3D(0.5, 0.5, 0.5)) < 0.09;
      });
  const auto skeleton = makeGrid(*microstructure, cubes(state));
  state.counters["homogeneityBefore"] = skeleton->getHomogeneityIndex();
  CheckHomogeneity inhomogeneous(0.9);
  Unconditionally always;
  Refine midpoints(&inhomogeneous, &always, 0.9);
  SnapRefine snapped(&inhomogeneous, &always, 1, 0.9);
  Refine& refine = state.range(2) ? snapped : midpoints;
  for ([[maybe_unused]] auto iteration : state) {
    SkeletonOwner<CSkeleton> fine = refine.refine(*skeleton);
    state.PauseTiming();
    state.counters["elements"] = fine->nelements();
    state.counters["homogeneityAfter"] = fine->getHomogeneityIndex();
    refine.cleanUp();
    fine.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(refineSphere)
    ->ArgNames({"cubes", "voxels", "snap"})
    ->Args({5, 50, 0})
    ->Args({10, 100, 0})
    ->Args({10, 100, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zem
