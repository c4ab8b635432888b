// Building a quadratic mesh with a three-component field, which should take at most twice as long
// as making its skeleton, and the geometry that assembly needs of it.

#include <chrono>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include "engine/physics/elementevaluator.h"
#include "heap.h"
#include "support/meshfixtures.h"

namespace zem {
namespace {

// Seconds on a clock that never runs backwards; only the difference between two calls means
// anything.
double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::unique_ptr<FEMesh> meshWith(const Field& field, CSkeletonBase& skeleton) {
  auto mesh = makeMesh(skeleton);
  // Room for the whole field is asked for once, ahead of the loop that adds it node by node.
  mesh->reserveMoreDoFs(mesh->nfuncnodes() * field.ndof());
  for (FuncNode* node : mesh->funcnodes()) node->addField(*mesh, field);
  return mesh;
}

// Times the skeleton and the mesh separately by hand: SetIterationTime gets the mesh's seconds
// alone, and the skeleton's serve only for the ratio.
void buildMesh(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto microstructure = makeMicrostructure({1, 1, 1}, {1, 1, 1});
  const ThreeVectorField field("u");
  double skeletonSeconds = 0, meshSeconds = 0;
  for ([[maybe_unused]] auto iteration : state) {
    malloc_trim(0);  // so that each one has to get its pages
    const double start = now();
    const auto skeleton = makeGrid(*microstructure, {n, n, n});
    skeletonSeconds += now() - start;

    // The heap is read once the skeleton exists and before the mesh's clock starts, so the growth
    // below leaves the skeleton out and the reading isn't timed.
    const double bytes = heapBytes(), meshStart = now();
    const auto mesh = meshWith(field, *skeleton);
    const double seconds = now() - meshStart;
    meshSeconds += seconds;
    state.SetIterationTime(seconds);
    state.counters["bytesPerElement"] = (heapBytes() - bytes) / mesh->nelements();
  }
  // A ratio of sums over the iterations: 3 s of meshes to 2 s of skeletons gives 1.5.
  state.counters["timesSkeleton"] = meshSeconds / skeletonSeconds;
}
BENCHMARK(buildMesh)->Arg(20)->Arg(40)->UseManualTime()->Unit(benchmark::kMillisecond);

void evaluateElements(benchmark::State& state) {
  const auto microstructure = makeMicrostructure({1, 1, 1}, {1, 1, 1});
  const auto skeleton = makeGrid(*microstructure, {20, 20, 20});
  const ThreeVectorField field("u");
  const auto mesh = meshWith(field, *skeleton);
  for ([[maybe_unused]] auto iteration : state) {
    for (const Element* element : mesh->elements()) {
      // One evaluator is moved through the points of its element, so its construction is timed
      // once per element.
      ElementEvaluator at(*mesh, *element);
      for (const GaussPoint& point : element->integrator(2)) {
        at.moveTo(point);
        benchmark::DoNotOptimize(at);
      }
    }
  }
}
BENCHMARK(evaluateElements)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zem
