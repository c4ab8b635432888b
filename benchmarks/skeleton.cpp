// Making, copying and searching a skeleton. The time and memory should follow the elements.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include "common/runtime/random.h"
#include "engine/skeleton/couriers/derivedcouriers.h"
#include "engine/skeleton/location.h"
#include "heap.h"
#include "support/skeletonfixtures.h"

namespace zem {
namespace {

/// Times the making of a skeleton, but not its destruction.
void measure(benchmark::State& state, const auto& make) {
  for ([[maybe_unused]] auto iteration : state) {
    const double before = heapBytes();
    SkeletonOwner<CSkeleton> skeleton = make();
    state.PauseTiming();
    // Read while the skeleton is alive, so the difference is what its making left on the heap.
    // Whatever existed before, such as the source of a copy, is not counted.
    state.counters["bytesPerElement"] = (heapBytes() - before) / skeleton->nelements();
    // Destroyed while the clock is stopped; left to the end of the body, it would be timed.
    skeleton.reset();
    malloc_trim(0);  // so that the next one has to get its pages too
    state.ResumeTiming();
  }
}

// The argument counts cubes along one edge, so going from 20 to 40 means 64,000 cubes instead of
// 8,000, eight times the elements.
ICoord3D cubes(const benchmark::State& state) {
  return ICoord3D(1, 1, 1) * static_cast<int>(state.range(0));
}

// One voxel is enough here, as the grid's size comes from the argument and not from the image.
void createGrid(benchmark::State& state) {
  const auto microstructure = makeMicrostructure({1, 1, 1}, {1, 1, 1});
  measure(state, [&] { return makeGrid(*microstructure, cubes(state)); });
}
BENCHMARK(createGrid)->Arg(20)->Arg(40)->Unit(benchmark::kMillisecond);

void completeCopy(benchmark::State& state) {
  const auto microstructure = makeMicrostructure({1, 1, 1}, {1, 1, 1});
  const auto skeleton = makeGrid(*microstructure, cubes(state));
  measure(state, [&] { return skeleton->completeCopy(); });
}
BENCHMARK(completeCopy)->Arg(40)->Unit(benchmark::kMillisecond);

// The first search is made before the loop, so that the iterations time searches alone and not the
// building. Each looks for a new random point, and drawing its three coordinates is part of the
// time.
void locatePoint(benchmark::State& state) {
  const auto microstructure = makeMicrostructure({1, 1, 1}, {1, 1, 1});
  const auto skeleton = makeJitteredGrid(*microstructure, cubes(state));
  enclosingElement(*skeleton, {});  // builds the locator
  for ([[maybe_unused]] auto iteration : state) {
    benchmark::DoNotOptimize(enclosingElement(*skeleton, {rndm(), rndm(), rndm()}));
  }
}
BENCHMARK(locatePoint)->Arg(40)->Unit(benchmark::kMicrosecond);

void selectInteriorSegments(benchmark::State& state) {
  const auto microstructure = makeMicrostructure({1, 1, 1}, {1, 1, 1});
  const auto skeleton = makeGrid(*microstructure, cubes(state));
  CSelectionTracker elements, segments;
  for (CSkeletonElement* element : skeleton->elements()) elements.add(*element);
  // The courier gets `segments` through this pointer, so the clear() in the loop empties the same
  // tracker. Without it, later iterations would start with the segments of the first already
  // selected. The clearing is timed too.
  const std::array<CSelectionTrackerBase*, 1> trackers{&segments};
  for ([[maybe_unused]] auto iteration : state) {
    SegmentsFromElementsCourier(*skeleton, "Interior", elements, trackers, trackers).select();
    segments.clear();
  }
}
BENCHMARK(selectInteriorSegments)->Arg(20)->Arg(40)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zem
