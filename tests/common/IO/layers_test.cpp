/*
 * Checks the layers that hold their own cells: visibility, clipping, adding and clearing, bounding
 * boxes, cell locators and glyphs. Each test fills a layer on a ghost canvas and then brings the
 * mapper's input up to date, so that it measures what would be drawn. Changes to the view reach
 * the layers through the canvas, and the tests compare modification and build times to see that
 * work is not repeated without need.
 */
#include <gtest/gtest.h>
#include <vtkAbstractCellLocator.h>
#include <vtkCell.h>
#include <vtkDataSet.h>

#include "common/IO/layers/glyphlayers.h"
#include "common/IO/vtkutils.h"
#include "common/boundary/voxelsetboundary.h"
#include "scene.h"

namespace zem {
namespace {

/// What the canvas's first actor draws.
vtkDataSet& drawn(const GhostZEMCanvas& canvas) {
  // Nothing has been rendered here, so the input is stale until its algorithm is updated. The
  // result belongs to the pipeline, and later changes to the layer or view show in it.
  vtkMapper& mapper = *findProp<vtkActor>(canvas)->GetMapper();
  mapper.GetInputAlgorithm()->Update();
  return *mapper.GetInput();
}

TEST(Layers, AreVisibleWhenShowingAndNotEmpty) {
  GhostZEMCanvas canvas;
  SimplePointCellLayer layer(canvas, "points");
  vtkActor& actor = *findProp<vtkActor>(canvas);
  layer.hide(false);
  // The layer starts out empty, so this is no change and the actor's flag stays as it was. That
  // the layer is hidden takes effect at setEmpty(false) below.
  layer.setEmpty(true);
  EXPECT_TRUE(actor.GetVisibility()) << "neither changed anything";
  layer.setEmpty(false);
  EXPECT_FALSE(actor.GetVisibility());
  layer.show(false);
  EXPECT_TRUE(actor.GetVisibility());
  // Switches the actor off behind the layer's back. The layer already counts as showing, so
  // show(false) sees no change and leaves the actor off, while show(true) sets it regardless.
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
  // With the unit normal (1, 1, 0) / sqrt(2) this is the plane x + y = 1.75.
  view.addClipPlane({CUnitVectorDirection(1, 1, 0), 1.75 / std::sqrt(2)});
  canvas.set_view(view, true);
  SimpleFilledCellLayer layer(canvas, "born clipped");
  drawCubes(layer, 3);
  const auto volumeUnderView = [&] {
    canvas.set_view(view, true);
    return volumeOf(drawn(canvas));
  };
  // At height y the row is kept up to x = 1.75 - y, which runs from 1.75 to 0.75 and so is 1.25 on
  // average. The other side of the three cubes holds 1.75.
  EXPECT_NEAR(volumeUnderView(), 1.25, 1e-6);

  const vtkMTimeType clippedAt = drawn(canvas).GetMTime();
  view.pos[0] += 1;
  // Called for its effect: it sets the moved view and updates the pipeline, so a needless clip
  // would change the modification time.
  volumeUnderView();
  EXPECT_EQ(drawn(canvas).GetMTime(), clippedAt) << "a camera move clips nothing anew";

  view.invertClipOn();
  EXPECT_NEAR(volumeUnderView(), 1.75, 1e-6);
  // Flipping the plane while the view is inverted brings back the first side.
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
  // clear() drops the points too, so even id 0 is out of range until a segment is added.
  EXPECT_THROW(addCell(layer, VTK_VERTEX, {0}), ErrBadIndex);
  layer.addSegment({0, 0, 0}, {0, 2, 0});
  EXPECT_EQ(drawn(canvas).GetBounds()[3], 2);
  // The layer has been read once by now. A further segment must still reach the mapper, and the
  // bounds must be computed afresh.
  layer.addSegment({0, 0, 0}, {0, 3, 0});
  EXPECT_EQ(drawn(canvas).GetBounds()[3], 3);
  EXPECT_EQ(drawn(canvas).GetNumberOfCells(), 2);
}

TEST(Layers, BoundaryOfOneVoxelIsItsTwelveEdges) {
  const VoxelSetBoundaries all(VSBBins({1, 1, 1}, {1, 1, 1}), {1, 2, 3}, IdArray({1, 1, 1}, 0));
  GhostZEMCanvas canvas;
  LineSegmentLayer layer(canvas, "boundary");
  drawClippedVSB({all, 0}, std::array{COrientedPlane({0, 0, 1}, 0.5)}, layer);
  EXPECT_EQ(drawn(canvas).GetNumberOfCells(), 12);
  // The offset counts voxels: 0.5 of a voxel of height 3 puts the cut at z = 1.5. What is left is
  // still a box, hence the twelve edges.
  EXPECT_EQ(drawn(canvas).GetBounds()[5], 1.5);
}

TEST(Layers, VisibleBoxHoldsThePointsInTheWindow) {
  GhostZEMCanvas canvas;
  vtkRenderer& renderer = *canvas.get_renderer();
  SingleVoxelLayer layer(canvas, "voxel");
  EXPECT_TRUE(layer.visibleBoundingBox(renderer).empty());
  layer.set_voxel({2, 0, 1}, {0.5, 1, 2});
  EXPECT_EQ(drawn(canvas).GetNumberOfCells(), 12);
  // Brings the whole voxel into the window; otherwise the box below could lack corners.
  canvas.reset();
  EXPECT_EQ(layer.visibleBoundingBox(renderer), CRectangularPrism({1, 0, 2}, {1.5, 1, 4}));
  canvas.set_view({{1, 0, 50}, {1, 0, 0}, {0, 1, 0}, 2, 0, 0}, false);  // sees 0.8 to each side
  // The corners at y = 1 are outside the window, so y ends at 0. The box holds the points that are
  // seen and is not extended to the window's edge at 0.8.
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
    // The query lies one unit above the middle of cube i, so no neighbour is equally near and the
    // id is unambiguous.
    layer.get_locator()->FindClosestPoint(Coord3D(i + 0.5, 2, 0.5).data(), closest.data(), id,
                                          subId, dist2);
    ASSERT_EQ(id, i);
  }
  const vtkMTimeType builtAt = layer.get_locator()->GetBuildTime();
  EXPECT_EQ(layer.get_locator()->GetBuildTime(), builtAt);
  // A vertex on an existing point is enough of a change to make the next get_locator() build anew.
  addCell(layer, VTK_VERTEX, {0});
  EXPECT_GT(layer.get_locator()->GetBuildTime(), builtAt);
}

/// What the canvas's second actor, the glyphs, draws: the box of each glyph, in cell order, and
/// the first point of each.
std::vector<CRectangularPrism> glyphBoxes(const GhostZEMCanvas& canvas, int nGlyphs,
                                          std::vector<Coord3D>* firstPoints = nullptr) {
  // Relies on all glyphs having equally many points, stored one glyph after another: with 18
  // points for 2 glyphs, point 9 opens box 1. With nGlyphs = 1 everything drawn falls into one
  // box, which also suits clipped glyphs.
  vtkDataSet& glyphs = drawnBy(canvas, 1);
  std::vector<CRectangularPrism> boxes(nGlyphs);
  const vtkIdType perGlyph = glyphs.GetNumberOfPoints() / nGlyphs;
  for (vtkIdType p = 0; p < glyphs.GetNumberOfPoints(); ++p) {
    boxes[p / perGlyph].swallow(toCoord(glyphs.GetPoint(p)));
    if (firstPoints && p % perGlyph == 0) firstPoints->push_back(toCoord(glyphs.GetPoint(p)));
  }
  return boxes;
}

/// Triangles in the plane z = 0, whose centres are (1, 1, 0), (4, 1, 0) and so on.
void drawTriangles(GlyphedLayer& layer, const std::vector<Coord3D>& directions) {
  vtkNew<vtkPoints> points;
  for (int i = 0; i < std::ssize(directions); ++i) {
    for (const Coord3D corner : {Coord3D(0, 0, 0), Coord3D(3, 0, 0), Coord3D(0, 3, 0)}) {
      points->InsertNextPoint((corner + Coord3D(3 * i, 0, 0)).data());
    }
  }
  // The points go in first, since the cells refer to them by id. Triangles share none, so triangle
  // i owns the ids 3i to 3i + 2.
  layer.newGrid(*points, 0);
  for (int i = 0; i < std::ssize(directions); ++i) {
    vtkNew<vtkIdList> ids;
    for (int corner = 0; corner < 3; ++corner) ids->InsertNextId(3 * i + corner);
    layer.addDirectedCell(VTK_TRIANGLE, *ids, directions[i]);
  }
  layer.recomputeDirections();
}

TEST(GlyphLayers, PutConesAtTheCentresAlongTheDirections) {
  GhostZEMCanvas canvas;
  FaceGlyphLayer layer(canvas, "faces");
  layer.set_coneGeometry(0.5, 8);
  drawTriangles(layer, {{0, 0, 1}, {1, 0, 0}});
  // A cone's first point is its tip, half its height from its centre.
  const auto tips = [&](int n) {
    std::vector<Coord3D> points;
    for (const CRectangularPrism& box : glyphBoxes(canvas, n, &points)) {
      // The cone is 0.5 high and 0.5 across its base, so its box has the diagonal sqrt(3 * 0.5 *
      // 0.5).
      EXPECT_NEAR(norm(box.extent()), std::sqrt(3 * 0.25), 1e-6) << box;
    }
    return points;
  };
  const std::vector<Coord3D> drawn = tips(2);
  EXPECT_EQ(drawnBy(canvas, 0).GetCellData()->GetNormals(), nullptr)
      << "the cells are lit as usual";
  EXPECT_LT(norm(drawn[0] - Coord3D(1, 1, 0.25)), 1e-6) << drawn[0];
  EXPECT_LT(norm(drawn[1] - Coord3D(4.25, 1, 0)), 1e-6) << drawn[1];

  // Cells added without a direction keep the directions in step.
  vtkNew<vtkIdList> ids;
  for (int corner = 0; corner < 3; ++corner) ids->InsertNextId(corner);
  layer.addCell(VTK_TRIANGLE, *ids);
  layer.setModified();
  // Without a direction the cone points along x, as VTK makes it, so its tip is 0.25 beyond the
  // centre (1, 1, 0).
  EXPECT_LT(norm(tips(3)[2] - Coord3D(1.25, 1, 0)), 1e-6) << "an unturned cone";
  layer.clear();
  // Directions from before the clear() must be gone, or this triangle would get the first old one,
  // along z.
  drawTriangles(layer, {{0, -1, 0}});
  EXPECT_LT(norm(tips(1)[0] - Coord3D(1, 0.75, 0)), 1e-6);
}

TEST(GlyphLayers, PutSpheresAtTheCentresAndClipThem) {
  GhostZEMCanvas canvas;
  View view = canvas.get_view();
  view.addClipPlane({CDirectionX(), 2.5});
  PointGlyphLayer layer(canvas, "points");
  layer.set_sphereGeometry(1, 8);
  drawTriangles(layer, {{0, 0, 0}, {0, 0, 0}});
  layer.doneAddingCells();
  const std::vector<CRectangularPrism> spheres = glyphBoxes(canvas, 2);
  EXPECT_LT(norm(spheres[1].center() - Coord3D(4, 1, 0)), 1e-6);
  EXPECT_NEAR(spheres[1].depth(), 1, 1e-6);

  // The view was prepared above but is set only now, so the first boxes show whole spheres. The
  // sphere around x = 1 ends at 1.5 and is kept; the one around x = 4 begins at 3.5 and goes.
  canvas.set_view(view, true);
  const CRectangularPrism kept = glyphBoxes(canvas, 1)[0];
  EXPECT_LT(kept.xmax(), 2.5 + 1e-6) << kept;
  EXPECT_NEAR(kept.center()[1], 1, 1e-6);
}

TEST(Layers, WhileClippingTheDrawnCellsHaveALocatorOfTheirOwn) {
  GhostZEMCanvas canvas;
  PickableFilledCellLayer layer(canvas, "cubes");
  drawCubes(layer, 10);
  EXPECT_EQ(layer.get_drawn_locator(), nullptr) << "the picker can use the layer's locator";

  View view = canvas.get_view();
  view.addClipPlane({CDirectionX(), 2.5});
  canvas.set_view(view, true);
  vtkAbstractCellLocator* const locator = layer.get_drawn_locator();
  ASSERT_NE(locator, nullptr);
  // The locator must search the clipped cells themselves, not the layer's full grid.
  EXPECT_EQ(locator->GetDataSet(), &drawn(canvas));
  // Cubes 0 and 1 whole and half of cube 2. The wider plane at 4.5 likewise leaves four whole
  // cubes and a half.
  EXPECT_EQ(locator->GetDataSet()->GetNumberOfCells(), 3);
  const vtkMTimeType builtAt = locator->GetBuildTime();
  EXPECT_EQ(layer.get_drawn_locator()->GetBuildTime(), builtAt);

  ClippingPlane wider(CDirectionX(), 4.5);
  view.replaceClipPlane(0, wider);
  canvas.set_view(view, true);
  EXPECT_EQ(layer.get_drawn_locator()->GetDataSet()->GetNumberOfCells(), 5);
  EXPECT_GT(layer.get_drawn_locator()->GetBuildTime(), builtAt);
}

}  // namespace
}  // namespace zem
