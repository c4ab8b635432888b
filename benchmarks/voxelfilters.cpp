// The voxel filters of the image layers, over images of n^3 voxels: each should take time in
// proportion to the voxels.

#include <benchmark/benchmark.h>
#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkUnstructuredGrid.h>

#include "common/IO/filters/zemExcludeVoxels.h"
#include "common/IO/filters/zemImageToGrid.h"
#include "common/IO/filters/zemOverlayVoxels.h"
#include "common/voxels/cmicrostructure.h"
#include "common/voxels/pixelset.h"
#include "common/voxels/voxelfilter.h"
#include "common/voxels/voxelrange.h"

namespace zem {
namespace {

/// Every other voxel.
class EvenVoxels final : public VoxelFilter {
public:
  // Names the filter, and nothing in these benchmarks reads it.
  std::string_view classname() const override { return "EvenVoxels"; }
  // The even sums form a three-dimensional checkerboard: (1, 1, 0) is kept and (1, 0, 0) is not.
  // For the even sizes used here exactly half of the voxels remain, 2048 of 4096 at n = 16, so the
  // kept cells grow in step with n^3.
  bool includeVoxel(const ICoord3D& v) const override { return (v[0] + v[1] + v[2]) % 2 == 0; }
};

// The scalars are allocated but not filled, since the benchmarks measure time and do not look at
// the colours.
vtkSmartPointer<vtkImageData> rgbImage(int n) {
  auto image = vtkSmartPointer<vtkImageData>::New();
  image->SetDimensions(n, n, n);
  image->AllocateScalars(VTK_UNSIGNED_CHAR, 3);
  return image;
}

void excludeVoxels(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  vtkNew<zemImageToGrid> gridder;
  gridder->SetInputData(rgbImage(n));
  vtkNew<zemExcludeVoxels> excluder;
  excluder->SetInputConnection(gridder->GetOutputPort());
  EvenVoxels even;
  excluder->SetFilter(&even);
  for ([[maybe_unused]] auto iteration : state) {
    // Without a newer modification time the pipeline would take its output as up to date, and the
    // iterations after the first would time an empty Update(). Marking the gridder makes both
    // filters run again.
    gridder->Modified();
    excluder->Update();
    benchmark::DoNotOptimize(excluder->GetOutput()->GetNumberOfCells());
  }
  state.SetComplexityN(static_cast<int64_t>(n) * n * n);
}
BENCHMARK(excludeVoxels)
    ->RangeMultiplier(2)
    ->Range(16, 128)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

void overlayVoxels(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  CMicrostructure microstructure("sample", {n, n, n}, {1, 1, 1});
  PixelSet set({n, n, n}, microstructure);
  std::vector<ICoord3D> half;
  for (const ICoord3D v : VoxelRange(ICoord3D(n, n, n))) {
    // Half of the voxels, those of lower x: 8 * 16 * 16 = 2048 at n = 16.
    if (v[0] < n / 2) half.push_back(v);
  }
  set.addWithoutCheck(half);
  vtkNew<zemImageToGrid> gridder;
  gridder->SetInputData(rgbImage(n));
  vtkNew<zemOverlayVoxels> overlay;
  overlay->SetInputConnection(gridder->GetOutputPort());
  overlay->SetPixelSet(&set);
  overlay->SetColor(1, 0, 0);
  for ([[maybe_unused]] auto iteration : state) {
    // Marks the overlay alone, so the gridder runs in the first Update() and the later iterations
    // time just the tinting.
    overlay->Modified();
    overlay->Update();
  }
  state.SetComplexityN(static_cast<int64_t>(n) * n * n);
}
BENCHMARK(overlayVoxels)
    ->RangeMultiplier(2)
    ->Range(16, 128)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zem
