/*
 * Checks that a click, given as a point in space and a view, finds the right cell, face, point,
 * segment or actor. The fixture clicks under a view that differs from the canvas's own in camera
 * and size, so a pick has to work with the former and leave the latter as it was. A click that
 * hits nothing throws ErrClickError. The last test checks the distance between a segment and a
 * line by itself.
 */
#include <set>

#include <gtest/gtest.h>
#include <vtkActorCollection.h>
#include <vtkCamera.h>
#include <vtkCell.h>
#include <vtkImageData.h>

#include "common/IO/segmentdistance.h"
#include "common/IO/vtkutils.h"
#include "scene.h"

namespace zem {
namespace {

using Ids = std::set<vtkIdType>;

// The list must not be null. As a set, the ids compare equal in whatever order a pick returns
// them.
Ids idsOf(vtkIdList* list) { return {list->begin(), list->end()}; }

/// A block of voxels without a set of points, as the image layer draws.
vtkSmartPointer<vtkImageData> block(int nx, const Coord3D& corner) {
  auto image = vtkSmartPointer<vtkImageData>::New();
  // Dimensions count points, so nx voxels in a row need nx + 1 by 2 by 2.
  image->SetDimensions(nx + 1, 2, 2);
  image->SetOrigin(corner.data());
  return image;
}

/// Three cubes, clicked from above under a view that is not the canvas's.
class Picking : public testing::Test {
protected:
  Picking() {
    // Raised by 0.1, the cubes have their tops at z = 1.1, where most clicks below are aimed.
    drawCubes(cubes, 3, {0, 0, 0.1});
    canvas.set_size(300, 200);
    canvas.reset();
  }

  GhostZEMCanvas canvas;
  PickableFilledCellLayer cubes{canvas, "cubes"};
  View view{{1.5, 0.5, 40}, {1.5, 0.5, 0}, {0, 1, 0}, 5, 400, 400};
  // Beside the row, which ends at y = 1, but still inside the view.
  const Coord3D nothing{1.5, 1.5, 1.1};
};

TEST_F(Picking, EachCenterGivesItsOwnCell) {
  std::vector<CellPick> hits;
  hits.reserve(3);
  // All picks are made before any is looked at, so a cell that the next pick overwrites would be
  // noticed.
  for (int i = 0; i < 3; ++i)
    hits.push_back(canvas.findClickedCell_({i + 0.5, 0.5, 1.1}, view, cubes));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(hits[i].cellId, i);
    EXPECT_EQ(cell2coord(*hits[i].cell), Coord3D(i, 0, 0.1));
    EXPECT_LT(norm(hits[i].position - Coord3D(i + 0.5, 0.5, 1.1)), 1e-6);
    EXPECT_LT(norm(hits[i].center() - Coord3D(i + 0.5, 0.5, 0.6)), 1e-12);
  }
}

TEST_F(Picking, PixelsAndPointsConvertBothWays) {
  const Coord2D pixel = canvas.physical2Display(canvas.display2Physical(canvas.get_view(), 30, 0));
  EXPECT_NEAR(pixel[0], 30, 1e-9);
  // One direction counts rows from the top and the other from the bottom: row 0 of 200 comes back
  // as 199.
  EXPECT_NEAR(pixel[1], 199, 1e-9);
}

TEST_F(Picking, HitsAndMissesLeaveTheCanvasAsItWas) {
  view.addClipPlane({CDirectionX(), 2.5});
  const View before = canvas.get_view();
  const double near = canvas.get_renderer()->GetActiveCamera()->GetClippingRange()[0];
  SimpleFilledCellLayer withoutHooks(canvas, "plain");
  drawCubes(withoutHooks, 3);

  const auto check = [&](auto pick) {
    // Near a corner of the top face, so that the same click suits cells, faces, points and
    // segments.
    const Coord3D corner(0.99, 0.99, 1.1);
    (canvas.*pick)(corner, view, cubes);
    EXPECT_THROW((canvas.*pick)(nothing, view, cubes), ErrClickError);
    EXPECT_THROW((canvas.*pick)(corner, view, withoutHooks), ErrClickError);
    EXPECT_EQ(canvas.get_view(), before);
    // Picking under another view can move the clipping range, which comparing the views alone
    // would not reveal.
    EXPECT_EQ(canvas.get_renderer()->GetActiveCamera()->GetClippingRange()[0], near);
    EXPECT_EQ(propCount(canvas), 2);
  };
  check(&GhostZEMCanvas::findClickedCell_);
  check(&GhostZEMCanvas::findClickedFace);
  check(&GhostZEMCanvas::findClickedPoint);
  check(&GhostZEMCanvas::findClickedSegment);
}

TEST_F(Picking, ClippedCellsKeepTheirIdsAndWhatIsCutAwayIsMissed) {
  view.addClipPlane({CDirectionX(), 1.5});
  view.invertClipOn();
  // What is drawn begins with half of cube 1, yet the id must be that of the whole grid: 2, not
  // the position among the clipped cells.
  EXPECT_EQ(canvas.findClickedCell_({2.5, 0.5, 1.1}, view, cubes).cellId, 2);
  EXPECT_THROW(canvas.findClickedCell_({1.25, 0.5, 1.1}, view, cubes), ErrClickError);
}

TEST_F(Picking, FacesPointsAndSegmentsComeInTheLayersNumbering) {
  // Point ids are 4x + y + 2z in units of the cubes, so the top of cube 2 has 8 + 2, 8 + 3, 12 + 2
  // and 12 + 3. Its edge at y = 1 is 11 and 15.
  EXPECT_EQ(idsOf(canvas.findClickedFace({2.5, 0.5, 1.1}, view, cubes)), (Ids{10, 11, 14, 15}));
  EXPECT_EQ(canvas.findClickedPoint({2.999, 0.999, 1.1}, view, cubes), Coord3D(3, 1, 1.1));
  EXPECT_EQ(idsOf(canvas.findClickedSegment({2.5, 0.999, 1.1}, view, cubes)), (Ids{11, 15}));

  DataLayer voxels(canvas);
  voxels.add(block(3, {}));
  // An image numbers its points with x running fastest: x + 4y + 8z here, so the first voxel's top
  // is 8, 9, 12, 13.
  EXPECT_EQ(idsOf(canvas.findClickedFace({0.8, 0.9, 1}, view, voxels)), (Ids{8, 9, 12, 13}));

  vtkNew<vtkPoints> points;
  // Copied first, because newGrid() replaces the grid that these points come from.
  points->DeepCopy(cubes.get_pickable_dataset()->GetCell(0)->GetPoints());
  cubes.newGrid(*points, 1);
  addCell(cubes, VTK_TRIANGLE, {0, 1, 2});
  // The triangle is hit but has no faces, so the answer is null and not an exception.
  EXPECT_EQ(canvas.findClickedFace({0.7, 0.2, 0.1}, view, cubes), nullptr);
}

TEST_F(Picking, OfSeveralLayersTheNearestWinsAndOfEqualsTheLast) {
  PickableFilledCellLayer twin(canvas, "twin"), below(canvas, "below"), empty(canvas, "empty");
  drawCubes(twin, 3, {0, 0, 0.1});
  drawCubes(below, 3, {0, 0, -2});
  const std::vector<ZEMCanvasLayer*> layers{&empty, &cubes, &twin, &below};
  // The result is an index into the list as passed, with the empty layer counted. cubes and twin
  // coincide and the later one wins; below lies deeper.
  EXPECT_EQ(canvas.findClickedCellMulti_({1.5, 0.5, 1}, view, layers).second, 2);
  EXPECT_THROW(canvas.findClickedCellMulti_(nothing, view, layers), ErrClickError);
  EXPECT_THROW(canvas.findClickedCellMulti_({1.5, 0.5, 1}, view, {}), ErrClickError);
}

TEST_F(Picking, ActorsAreFoundBehindOtherLayers) {
  DataLayer layer(canvas);
  layer.add(block(3, {0, 0, -5}));
  vtkActor* const upper = layer.add(block(1, {0, 0, -3}));
  // On top of the upper block and beneath the cubes, which must not get in the way because they
  // belong to another layer.
  const Coord3D onBoth(0.5, 0.5, -2);
  EXPECT_EQ(canvas.findClickedActor(onBoth, view, layer), upper);
  EXPECT_LT(norm(canvas.findClickedPositionOnActor(onBoth, view, layer) - onBoth), 0.02);
  EXPECT_EQ(canvas.findClickedActors(onBoth, view, layer)->GetNumberOfItems(), 2);
  // At x = 2.5 there is only the block of three voxels; the other ends at x = 1.
  EXPECT_EQ(canvas.findClickedActors({2.5, 0.5, -4}, view, layer)->GetNumberOfItems(), 1);
  EXPECT_THROW(canvas.findClickedActors(nothing, view, layer), ErrClickError);
  EXPECT_THROW(canvas.findClickedActor({99, 0, 0}, view, layer), ErrClickError);
  EXPECT_THROW(canvas.findClickedActor(onBoth, view, cubes), ErrClickError);
}

TEST(SegmentDistance, IsThatOfTheClosestApproachWithinTheSegment) {
  const Coord3D p(1, 1, 0), u(0, 0, 1);
  const auto skew = findSegLineDistance({0, 0, 3}, {4, 0, 5}, p, u);
  ASSERT_TRUE(skew);
  // Seen along z, the segment runs from (0, 0) to (4, 0) and the line is the point (1, 1). The
  // nearest place is x = 1, a quarter of the way, at distance 1.
  EXPECT_EQ(skew.value().t, 0.25);
  EXPECT_EQ(skew.value().dist2, 1);
  // The closest approach would be at x = 1, before the segment's start at 3, so there is no
  // result.
  EXPECT_FALSE(findSegLineDistance({3, 0, 0}, {5, 0, 0}, p, u));
  const auto parallel = findSegLineDistance({4, 5, 0}, {4, 5, 2}, p, u);
  ASSERT_TRUE(parallel);
  // Parallel to the line, the segment is equally far all along: 3 * 3 + 4 * 4 = 25. No single t is
  // closest, so t is not checked.
  EXPECT_EQ(parallel.value().dist2, 25);
}

}  // namespace
}  // namespace zem
