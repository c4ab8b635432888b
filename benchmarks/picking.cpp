// Picking one of a million cells. A second pick should take a small fraction of the first.

#include <benchmark/benchmark.h>
#include <vtkNew.h>

#include "cellblock.h"
#include "common/IO/ghostzemcanvas.h"
#include "common/IO/layers/celllayers.h"
#include "common/values/direction.h"
#include "common/voxels/voxelrange.h"

namespace zem {
namespace {

enum Change { modified, unchanged, clipped };

void pickCell(benchmark::State& state) {
  GhostZEMCanvas canvas;
  PickableFilledCellLayer layer(canvas, "block");
  drawBlock(layer, 100);
  canvas.reset();
  View view = canvas.get_view();
  if (state.range(0) == clipped) view.addClipPlane({CDirectionZ(), 99.5});
  const auto pick = [&] { canvas.findClickedCell_({30.5, 60.5, 99.5}, view, layer); };
  canvas.set_view(view, true);
  pick();
  for ([[maybe_unused]] auto iteration : state) {
    if (state.range(0) == modified) layer.setModified();
    pick();
  }
}
BENCHMARK(pickCell)->ArgName("change")->Arg(modified)->Arg(unchanged)->Arg(clipped)->Unit(
    benchmark::kMillisecond);

}  // namespace
}  // namespace zem
