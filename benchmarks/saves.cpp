// Saving a stack of slices and a drawn canvas, each time over the files of the save before, as a
// user saves again. The time should be the writer's: the save around it costs little beside it.

#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <unistd.h>
#include <vtkNew.h>

#include "cellblock.h"
#include "common/IO/ghostzemcanvas.h"
#include "common/IO/imageformat.h"
#include "common/IO/layers/celllayers.h"
#include "common/runtime/writefile.h"
#include "common/voxels/voxelrange.h"
#include "image/zemimage3d.h"

namespace zem {
namespace {

std::filesystem::path scratchFolder(const char* what) {
  const auto folder = std::filesystem::temp_directory_path() / concat("zem-", what, '-', getpid());
  std::filesystem::create_directory(folder);
  return folder;
}

/// Slices of 256 x 256 pixels with some structure, so that compressed formats have work to do.
std::unique_ptr<ZEMImage3D> slices(int count) {
  const ICoord3D counts(256, 256, count);
  std::vector<unsigned char> bytes;
  for (const ICoord3D v : VoxelRange(counts)) {
    const unsigned cell = dot(v / 8, ICoord3D(1, 97, 89));
    for (const int shift : {0, 3, 6}) bytes.push_back(static_cast<unsigned char>(cell << shift));
  }
  return newImageFromData("slices", {1, 1, 1}, counts, bytes);
}

const char* const stackFormats[] = {"png", "pnm", "tiff"};

void saveStack(benchmark::State& state) {
  const char* const format = stackFormats[state.range(0)];
  const auto folder = scratchFolder("saves");
  const auto image = slices(64);
  for ([[maybe_unused]] auto iteration : state) image->save(folder / "s%03d", format);
  state.SetLabel(format);
  std::filesystem::remove_all(folder);
}
BENCHMARK(saveStack)->ArgName("format")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

/// Rows of ImageFormat::kinds(): png, tif, pnm.
constexpr int canvasKinds[] = {3, 5, 4};

void saveCanvas(benchmark::State& state) {
  const ImageFormat format(ImageFormat::kinds()[canvasKinds[state.range(0)]]);
  const auto folder = scratchFolder("canvas");
  GhostZEMCanvas canvas;
  canvas.set_size(300, 240);
  SimpleFilledCellLayer layer(canvas, "block");
  drawBlock(layer, 10);
  canvas.reset();
  const std::string path = folder / concat("picture.", format.suffix());
  canvas.save_canvas(path, format);  // the first makes the drawing context
  for ([[maybe_unused]] auto iteration : state) canvas.save_canvas(path, format);
  state.SetLabel(std::string(format.suffix()));
  std::filesystem::remove_all(folder);
}
BENCHMARK(saveCanvas)->ArgName("format")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

/// A line of text saved over the user's own file, or, by root, over another user's, which the
/// save gives that user.
void saveText(benchmark::State& state) {
  const bool theirs = state.range(0) == 1;
  const auto folder = scratchFolder("text");
  const std::string path = folder / "notes.txt";
  writeTextFile(path, "old");
  if (theirs && ::chown(path.c_str(), 65534, 65534) != 0) {
    state.SkipWithError("only root can give a file to another user");
  }
  for ([[maybe_unused]] auto iteration : state) writeTextFile(path, "a line of notes\n");
  state.SetLabel(theirs ? "another user's" : "own");
  std::filesystem::remove_all(folder);
}
BENCHMARK(saveText)->ArgName("theirs")->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zem
