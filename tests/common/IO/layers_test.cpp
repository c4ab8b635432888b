#include <gtest/gtest.h>
#include <vtkAbstractCellLocator.h>
#include <vtkCell.h>
#include <vtkDataSet.h>

#include "common/IO/vtkutils.h"
#include "common/boundary/voxelsetboundary.h"
#include "scene.h"

namespace zem {
namespace {

/// What the canvas's first actor draws.
vtkDataSet& drawn(const GhostZEMCanvas& canvas) {
  vtkMapper& mapper = *findProp<vtkActor>(canvas)->GetMapper();
  mapper.GetInputAlgorithm()->Update();
  return *mapper.GetInput();
}

TEST(Layers, AreVisibleWhenShowingAndNotEmpty) {
  GhostZEMCanvas canvas;
  SimplePointCellLayer layer(canvas, "points");
  vtkActor& actor = *findProp<vtkActor>(canvas);
  layer.hide(false);
  layer.setEmpty(true);
  EXPECT_TRUE(actor.GetVisibility()) << "neither changed anything";
  layer.setEmpty(false);
  EXPECT_FALSE(actor.GetVisibility());
  layer.show(false);
  EXPECT_TRUE(actor.GetVisibility());
  actor.VisibilityOff();
  layer.show(false);
  EXPECT_FALSE(actor.GetVisibility());
  layer.show(true);
  EXPECT_TRUE(actor.GetVisibility());
  layer.destroy();
  EXPECT_TRUE(layer.showing() && layer.getEmpty() && propCount(canvas) == 0);
}

TEST(Layers, ClippedAndInvertedVolumesMakeTheWhole) {
  GhostZEMCanvas canvas;
  View view = canvas.get_view();
  view.addClipPlane({CUnitVectorDirection(1, 1, 0), 1.75 / std::sqrt(2)});
  canvas.set_view(view, true);
  SimpleFilledCellLayer layer(canvas, "born clipped");
  drawCubes(layer, 3);
  const auto volumeUnderView = [&] {
    canvas.set_view(view, true);
    return volumeOf(drawn(canvas));
  };
  EXPECT_NEAR(volumeUnderView(), 1.25, 1e-6);

  const vtkMTimeType clippedAt = drawn(canvas).GetMTime();
  view.pos[0] += 1;
  volumeUnderView();
  EXPECT_EQ(drawn(canvas).GetMTime(), clippedAt) << "a camera move clips nothing anew";

  view.invertClipOn();
  EXPECT_NEAR(volumeUnderView(), 1.75, 1e-6);
  view.flipClipPlane(0);
  EXPECT_NEAR(volumeUnderView(), 1.25, 1e-6);
  view.disableClipPlane(0);
  EXPECT_NEAR(volumeUnderView(), 3, 1e-6);
}

TEST(Layers, TakeCellsAfterClearingButNoIdsBeyondTheirPoints) {
  GhostZEMCanvas canvas;
  LineSegmentLayer layer(canvas, "lines");
  layer.addSegment({0, 0, 0}, {1, 0, 0});
  layer.clear();
  EXPECT_THROW(addCell(layer, VTK_VERTEX, {0}), ErrBadIndex);
  layer.addSegment({0, 0, 0}, {0, 2, 0});
  EXPECT_EQ(drawn(canvas).GetBounds()[3], 2);
  layer.addSegment({0, 0, 0}, {0, 3, 0});
  EXPECT_EQ(drawn(canvas).GetBounds()[3], 3);
  EXPECT_EQ(drawn(canvas).GetNumberOfCells(), 2);
}

TEST(Layers, BoundaryOfOneVoxelIsItsTwelveEdges) {
  const std::vector<int> categories{0};
  const VoxelSetBoundaries all(VSBBins({1, 1, 1}, {1, 1, 1}), {1, 2, 3}, categories);
  GhostZEMCanvas canvas;
  LineSegmentLayer layer(canvas, "boundary");
  drawClippedVSB({all, 0}, std::array{COrientedPlane({0, 0, 1}, 0.5)}, layer);
  EXPECT_EQ(drawn(canvas).GetNumberOfCells(), 12);
  EXPECT_EQ(drawn(canvas).GetBounds()[5], 1.5);
}

TEST(Layers, VisibleBoxHoldsThePointsInTheWindow) {
  GhostZEMCanvas canvas;
  vtkRenderer& renderer = *canvas.get_renderer();
  SingleVoxelLayer layer(canvas, "voxel");
  EXPECT_TRUE(layer.visibleBoundingBox(renderer).empty());
  layer.set_voxel({2, 0, 1}, {0.5, 1, 2});
  EXPECT_EQ(drawn(canvas).GetNumberOfCells(), 12);
  canvas.reset();
  EXPECT_EQ(layer.visibleBoundingBox(renderer), CRectangularPrism({1, 0, 2}, {1.5, 1, 4}));
  canvas.set_view({{1, 0, 50}, {1, 0, 0}, {0, 1, 0}, 2, 0, 0}, false);  // sees 0.8 to each side
  EXPECT_EQ(layer.visibleBoundingBox(renderer), CRectangularPrism({1, 0, 2}, {1.5, 0, 4}));
}

TEST(Layers, LocatorFindsTheNearestCellAndIsRebuiltOnlyAfterAChange) {
  GhostZEMCanvas canvas;
  PickableFilledCellLayer layer(canvas, "cubes");
  EXPECT_EQ(layer.get_locator(), nullptr);
  drawCubes(layer, 300);  // two levels of buckets
  for (int i = 0; i < 300; ++i) {
    Coord3D closest;
    vtkIdType id;
    int subId;
    double dist2;
    layer.get_locator()->FindClosestPoint(Coord3D(i + 0.5, 2, 0.5).data(), closest.data(), id,
                                          subId, dist2);
    ASSERT_EQ(id, i);
  }
  const vtkMTimeType builtAt = layer.get_locator()->GetBuildTime();
  EXPECT_EQ(layer.get_locator()->GetBuildTime(), builtAt);
  addCell(layer, VTK_VERTEX, {0});
  EXPECT_GT(layer.get_locator()->GetBuildTime(), builtAt);
}

}  // namespace
}  // namespace zem
