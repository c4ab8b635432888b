// Rationalizing, the repair of illegal elements and a relaxation step, on a sphere in 100^3 voxels
// under a jittered grid of n^3 cubes. Compare n = 10 with n = 20, eight times the elements.

#include <cmath>

#include <benchmark/benchmark.h>

#include "common/runtime/random.h"
#include "engine/mesh/femesh.h"
#include "engine/modifiers/rationalize/rationalizer.h"
#include "engine/modifiers/relax.h"
#include "engine/modifiers/repair.h"
#include "engine/modifiers/skelmodcriterion.h"
#include "engine/modifiers/skelmodtargets.h"
#include "support/materialfixtures.h"

namespace zem {
namespace {

// The voxel indices run from 0 to 99, so 49.5 is the middle of the grid and the sphere is
// symmetric. Its radius of 35 voxels is 0.35 of the unit cube's edge.
std::unique_ptr<CMicrostructure> sphere() {
  return makeMicrostructure({100, 100, 100}, {1, 1, 1}, [](const ICoord3D& v) {
    return norm(Coord3D(v) - Coord3D(49.5, 49.5, 49.5)) < 35;
  });
}

// The repair changes the skeleton that it is given, so each iteration works on a new complete
// copy. Seeding again with 1 gives each iteration the same random numbers. The counters are
// overwritten each time, so those of the last iteration are reported.
void rationalize(benchmark::State& state) {
  const auto microstructure = sphere();
  const int n = static_cast<int>(state.range(0));
  const auto skeleton = makeJitteredGrid(*microstructure, {n, n, n});
  AllElements targets;
  const AverageEnergy criterion(0.9);
  RemoveBadTetrahedra rationalizer(30, 130);
  for ([[maybe_unused]] auto iteration : state) {
    state.PauseTiming();
    rndmseed(1);
    const auto copy = skeleton->completeCopy();
    state.ResumeTiming();
    rationalizer.findAndRationalize(*copy, targets, criterion);
    state.PauseTiming();
    state.counters["index"] = copy->getHomogeneityIndex();
    state.counters["fixed"] = rationalizer.get_num_rationalized();
    state.ResumeTiming();
  }
  // The loop changes only copies, so this is still the index from before the repair.
  state.counters["before"] = skeleton->getHomogeneityIndex();
  state.counters["elements"] = skeleton->nelements();
}
BENCHMARK(rationalize)->ArgName("n")->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond);

void fixIllegal(benchmark::State& state) {
  const auto microstructure = sphere();
  const int n = static_cast<int>(state.range(0));
  const auto skeleton = makeJitteredGrid(*microstructure, {n, n, n});
  // Every thirteenth inner node past its neighbour along x turns its elements inside out.
  const double spacing = 1.0 / n;
  for (CSkeletonNode* node : skeleton->nodes()) {
    const Coord3D& p = node->position();
    // The upper bound keeps moved nodes in the unit cube: for n = 10 a node must start below x =
    // 0.8 and moves by 0.12, so it ends below 0.92. Nodes on the face x = 0 stay where they are.
    if (node->getIndex() % 13 == 0 && p[0] > 0 && p[0] < 1 - 2 * spacing) {
      skeleton->moveNodeTo(*node, p + Coord3D(1.2 * spacing, 0, 0));
    }
  }
  skeleton->incrementTimestamp();
  FixIllegal repair;
  for ([[maybe_unused]] auto iteration : state) {
    rndmseed(1);
    // The owner takes over the raw pointer that apply() returns.
    SkeletonOwner<CSkeletonBase> deputy(repair.apply(skeleton.get()));
    state.PauseTiming();
    state.counters["index"] = deputy->getHomogeneityIndex();
    state.counters["illegal"] = deputy->getIllegalCount();
    // Destroyed here, while the clock is stopped; at the end of the body its destruction would be
    // timed.
    deputy.reset();
    state.ResumeTiming();
  }
  state.counters["guilty"] = repair.getNGuilty();
  state.counters["done"] = repair.getNDone();
}
BENCHMARK(fixIllegal)->ArgName("n")->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond);

/// The node moves of one step, by a displacement that is smooth and small.
void relaxStep(benchmark::State& state) {
  const StandardQuantities quantities;
  const auto microstructure = sphere();
  const int n = static_cast<int>(state.range(0));
  const auto skeleton = makeJitteredGrid(*microstructure, {n, n, n});
  const NoRescale settings;
  Relax relax(0.5, 1, 1, settings);
  // The cast is unchecked: it relies on apply() returning a CDeputySkeleton.
  SkeletonOwner<CDeputySkeleton> deputy(static_cast<CDeputySkeleton*>(relax.apply(skeleton.get())));
  const auto mesh = makeMesh(*deputy, 1);
  setField(*mesh, quantities.displacement, [n](const Coord3D& p, int c) {
    // The factor p (1 - p) is zero at 0 and 1, so nodes on a face of the cube stay in it. As it is
    // at most 0.25, no component exceeds 0.0025 / n, a 400th of a cube's edge for either n.
    return 0.01 / n * std::sin(6 * p[c]) * p[c] * (1 - p[c]);
  });
  for ([[maybe_unused]] auto iteration : state) {
    const bool legal = relax.updateNodePositionsC(*deputy, *mesh);
    state.PauseTiming();
    state.counters["legal"] = legal;
    state.counters["index"] = deputy->getHomogeneityIndex();
    // Undoes the step, after the index is read, so that the next one starts from the same
    // positions and displacements do not add up.
    for (CSkeletonNode* node : deputy->nodes()) deputy->moveNodeBack(*node);
    state.ResumeTiming();
  }
}
BENCHMARK(relaxStep)->ArgName("n")->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zem
