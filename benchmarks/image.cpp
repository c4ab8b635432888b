// From a stack of files to categories. The time should follow the voxels, whatever the colours.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include "common/progress/progress.h"
#include "common/voxels/activearea.h"
#include "image/autogroup.h"

namespace zem {
namespace {

/// Cubic grains, 4 voxels wide, in a number of colours.
std::unique_ptr<ZEMImage3D> grains(int side, unsigned colors) {
  const ICoord3D counts(side, side, side);
  std::vector<unsigned char> bytes;
  for (const ICoord3D v : VoxelRange(counts)) {
    const unsigned grain = dot(v / 4, ICoord3D(1, 1 << 8, 1 << 16));
    const unsigned color = (grain * 2654435761U >> 12) % colors;
    for (const int shift : {0, 4, 8}) bytes.push_back((color >> shift & 15) * 17);
  }
  return newImageFromData("grains", {1, 1, 1}, counts, bytes);
}

/// A line of the kernel's account of this process's memory, in bytes.
double memory(const std::string& label) {
  std::ifstream status("/proc/self/status");
  for (std::string word; status >> word && word != label;) {
  }
  double kilobytes = 0;
  status >> kilobytes;
  return 1024 * kilobytes;
}

/// Gives free memory back, and lets the peak start again from what is left, which it returns.
double resetPeakMemory() {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << 5;
  return memory("VmRSS:");
}

void readGroupAndCategorize(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  const auto folder = std::filesystem::temp_directory_path() / concat("zem-stack-", getpid());
  std::filesystem::create_directory(folder);
  grains(side, state.range(1))->save(folder / "%d.png", "png");
  std::vector<std::string> files;
  files.reserve(side);
  for (int z = 0; z < side; ++z) files.push_back(folder / concat(z, ".png"));
  getProgress("AutoGroup", DEFINITE);

  for ([[maybe_unused]] auto iteration : state) {
    // A user reads once, so each run must pay for fresh memory, whatever its size.
    state.PauseTiming();
    const double before = resetPeakMemory();
    state.ResumeTiming();
    const ZEMImage3D image("grains", files, {1, 1, 1});
    CMicrostructure ms("sample", image.sizeInPixels(), image.size());
    const CPixelSelection selection(ms.sizeInPixels(), ms.size(), ms);
    ActiveArea area(ms.sizeInPixels(), ms.size(), ms);
    ms.setCurrentActiveArea(&area);
    autogroup(ms, image, "%c");
    state.counters["categories"] = ms.nCategories();
    state.counters["peakBytesPerVoxel"] = (memory("VmHWM:") - before) / image.pixels().size();
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(readGroupAndCategorize)
    ->ArgNames({"side", "colors"})
    ->ArgsProduct({{128, 256}, {2, 4096}})
    ->Unit(benchmark::kMillisecond);

void groupByColor(benchmark::State& state) {
  const auto image = grains(static_cast<int>(state.range(0)), state.range(1));
  getProgress("AutoGroup", DEFINITE);
  for ([[maybe_unused]] auto iteration : state) {
    state.PauseTiming();
    resetPeakMemory();
    CMicrostructure ms("sample", image->sizeInPixels(), image->size());
    state.ResumeTiming();
    autogroup(ms, *image, "%c");
  }
}
BENCHMARK(groupByColor)
    ->ArgNames({"side", "colors"})
    ->ArgsProduct({{128, 256}, {2, 4096}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zem
