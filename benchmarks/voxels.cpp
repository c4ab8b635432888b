// Grouping and categorizing voxels. The time should follow the voxels, whatever the groups.

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "common/voxels/cmicrostructure.h"
#include "common/voxels/pixelgroup.h"

namespace zem {
namespace {

/// The voxels of each of a number of cubic grains' colours; the grains are 4 voxels wide.
std::vector<std::vector<ICoord3D>> grains(const VoxelRange& voxels, unsigned colors) {
  std::vector<std::vector<ICoord3D>> lists(colors);
  for (const ICoord3D v : voxels) {
    const unsigned grain = dot(v / 4, ICoord3D(1, 1 << 8, 1 << 16));
    lists[(grain * 2654435761U >> 12) % colors].push_back(v);
  }
  return lists;
}

void groupAndCategorize(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  const ICoord3D counts(side, side, side);
  for ([[maybe_unused]] auto iteration : state) {
    state.PauseTiming();
    auto lists = grains(VoxelRange(counts), state.range(1));
    state.ResumeTiming();
    CMicrostructure ms("sample", counts, {1, 1, 1});
    for (std::size_t i = 0; i < lists.size(); ++i) {
      ms.getGroup(std::to_string(i)).first.add(std::move(lists[i]));
    }
    state.counters["categories"] = ms.nCategories();
    ms.destroy();
  }
}
BENCHMARK(groupAndCategorize)
    ->ArgNames({"side", "groups"})
    ->ArgsProduct({{128, 256}, {2, 4096, 32768}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zem
