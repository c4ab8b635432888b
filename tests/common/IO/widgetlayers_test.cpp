/*
 * Checks the plane and box widgets by their geometry: what they report after being set, turned,
 * moved and scaled, where their actors lie, and which face a click hits. The box numbers its parts
 * in one sequence, with corners 0 to 7, edges 8 to 19 and faces 20 to 25, and the same numbers
 * serve for queries, for offset_cell and as the cell ids of picks. The box tests share a fixture
 * that starts from the box of size 1 x 2 x 3.
 */
#include "common/IO/layers/widgetlayers.h"

#include <optional>

#include <gtest/gtest.h>

#include "scene.h"

namespace zem {
namespace {

testing::AssertionResult near(const Coord3D& a, const Coord3D& b) {
  if (norm(a - b) < 1e-12) return testing::AssertionSuccess();
  return testing::AssertionFailure() << a << " is not " << b;
}

TEST(PlaneWidget, TurnsItsNormalAndMovesItsCentre) {
  GhostZEMCanvas canvas;
  PlaneAndArrowLayer plane(canvas, "plane", false);
  plane.set_normal(CUnitVectorDirection(1, 0, 0));
  EXPECT_TRUE(near(plane.get_normal_Coord3D(), {1, 0, 0}));
  // Opposite to the normal just set: the cross product of the two is zero and gives no axis for
  // the turn, so this case needs care of its own.
  plane.set_normal(CUnitVectorDirection(-1, 0, 0));
  EXPECT_TRUE(near(plane.get_normal_Coord3D(), {-1, 0, 0}));
  plane.set_normal(CUnitVectorDirection(0, 0, 1));
  plane.set_center({1, 2, 3});
  EXPECT_TRUE(near(plane.get_normal_Coord3D(), {0, 0, 1}));
  // The offset is the centre's distance from the origin along the normal, here its z. Moving by 2
  // along the normal then takes the centre from z = 3 to 5.
  EXPECT_NEAR(plane.get_offset(), 3, 1e-12);
  plane.offset(2);
  EXPECT_TRUE(near(plane.get_center(), {1, 2, 5}));
  plane.scale(3);
  EXPECT_TRUE(near(plane.get_normal_Coord3D(), {0, 0, 1}));

  plane.resetTransforms();
  plane.rotate({0, 0, 1}, 90);
  EXPECT_TRUE(near(plane.get_normal_Coord3D(), {0, -1, 0}));
  // The order of the turns shows here. Applied before the first turn, one about x would leave a
  // normal along x as it was, and the result would still be (0, -1, 0).
  plane.rotate({1, 0, 0}, 90);
  EXPECT_TRUE(near(plane.get_normal_Coord3D(), {0, 0, 1})) << "after the rotation that it had";
}

TEST(PlaneWidget, DrawsThePlateOnOneSideAndTheArrowAlongOrAgainstTheNormal) {
  GhostZEMCanvas canvas;
  for (const double sign : {1, -1}) {
    PlaneAndArrowLayer plane(canvas, "plane", sign < 0);
    plane.set_normal(CUnitVectorDirection(0, 0, 1));
    plane.set_center({1, 1, 1});
    const auto depths = [](vtkActor& actor) {
      // Elements 4 and 5 of VTK's bounds are the least and greatest z.
      return std::pair(actor.GetBounds()[4], actor.GetBounds()[5]);
    };
    const auto [plateLow, plateHigh] = depths(*plane.get_planeActor());
    // The sources make points of single precision.
    EXPECT_NEAR((plateLow + plateHigh) / 2, 1 + sign * 0.001, 1e-7);
    // With a middle at 0.001 and this thickness, the plate starts 0.0005 away from the plane and
    // does not coincide with it.
    EXPECT_NEAR(plateHigh - plateLow, 0.001, 1e-7);
    const auto [arrowLow, arrowHigh] = depths(*plane.get_arrowActor());
    EXPECT_NEAR(sign > 0 ? arrowHigh : arrowLow, 1 + sign * 0.5, 1e-7);
    EXPECT_NEAR(sign > 0 ? arrowLow : arrowHigh, 1, 0.1)
        << "from the plane, give or take its radius";

    // The scale mirrors again, and so both end up on the side of the normal.
    plane.set_scale(2);
    // The scale of 2 works from the centre at z = 1: the gap of 0.0005 becomes 0.001, and the
    // arrow's length of 0.5 becomes 1.
    EXPECT_NEAR(depths(*plane.get_planeActor()).first, 1.001, 1e-7);
    EXPECT_NEAR(depths(*plane.get_arrowActor()).second, 2, 1e-7);
    EXPECT_NEAR(plane.get_planeActor()->GetBounds()[1] - plane.get_planeActor()->GetBounds()[0], 2,
                1e-7);
    plane.destroy();
  }
  // Counts what is left after destroy() was called on both layers.
  EXPECT_EQ(propCount(canvas), 0);
}

/// The box from (0, 0, 0) to (1, 2, 3).
class BoxWidget : public testing::Test {
protected:
  BoxWidget() { box.set_box(CRectangularPrism({0, 0, 0}, {1, 2, 3})); }

  GhostZEMCanvas canvas;
  BoxWidgetLayer box{canvas, "box"};
};

TEST_F(BoxWidget, FacesHaveOutwardNormalsAndMoveAlongThem) {
  const CRectangularPrism shape = box.get_box();
  for (long long face = 20; face < 26; ++face) {
    const std::optional<Coord3D> centerOrNone = box.get_cellCenter(face),
                                 normalOrNone = box.get_cellNormal_Coord3D(face);
    ASSERT_TRUE(centerOrNone) << "face " << face;
    ASSERT_TRUE(normalOrNone) << "face " << face;
    const Coord3D center = centerOrNone.value(), normal = normalOrNone.value();
    EXPECT_NEAR(norm(normal), 1, 1e-12);
    // A small step along an outward normal leads away from the middle of the box, and a step
    // against it leads closer.
    EXPECT_GT(norm(center + 0.01 * normal - shape.center()),
              norm(center - 0.01 * normal - shape.center()))
        << "face " << face;
  }
  const std::optional<Coord3D> frontNormal = box.get_cellNormal_Coord3D(20),
                               topCenter = box.get_cellCenter(25);
  ASSERT_TRUE(frontNormal);
  ASSERT_TRUE(topCenter);
  EXPECT_TRUE(near(frontNormal.value(), {0, -1, 0}));
  EXPECT_TRUE(near(topCenter.value(), {0.5, 1, 3}));
  box.offset_cell(25, 1);
  EXPECT_EQ(box.get_box(), CRectangularPrism({0, 0, 0}, {1, 2, 4}));
  // Face 21 looks towards negative x, so a positive offset lowers the minimum of x and the box
  // grows.
  box.offset_cell(21, 0.5);
  EXPECT_EQ(box.get_box(), CRectangularPrism({-0.5, 0, 0}, {1, 2, 4}));
}

TEST_F(BoxWidget, AnswersNothingForCornersAndEdgesAndRefusesOtherIds) {
  // The first and last corner and the first and last edge. Moving them is silently ignored,
  // whereas an id outside 0 to 25 throws.
  for (long long cell : {0LL, 7LL, 8LL, 19LL}) {
    EXPECT_FALSE(box.get_cellCenter(cell));
    EXPECT_FALSE(box.get_cellNormal_Coord3D(cell));
    box.offset_cell(cell, 1);
  }
  EXPECT_EQ(box.get_box(), CRectangularPrism({0, 0, 0}, {1, 2, 3}));
  EXPECT_THROW(box.get_cellCenter(26), ErrBadIndex);
  EXPECT_THROW(box.offset_cell(-1, 1), ErrBadIndex);

  // The box spans the origin and this point, with the coordinates put in order: x runs from -1 to
  // 0. It has no height, so face 20 shrinks to a line and has no normal, while face 22 keeps its
  // area.
  box.set_box(Coord3D(-1, 2, 0));
  EXPECT_FALSE(box.get_cellNormal_Coord3D(20)) << "a face of no area";
  EXPECT_TRUE(box.get_cellNormal_Coord3D(22));
  EXPECT_EQ(box.get_box(), CRectangularPrism({-1, 0, 0}, {0, 2, 0}));
  // Places the minimum corner and keeps the size of 1 x 2 x 0.
  box.set_position({5, 5, 5});
  EXPECT_EQ(box.get_box(), CRectangularPrism({5, 5, 5}, {6, 7, 5}));
}

TEST_F(BoxWidget, IsPickedByFace) {
  canvas.set_size(300, 300);
  const View front({0.5, 1, 20}, {0.5, 1, 0}, {0, 1, 0}, 20, 300, 300);
  const CellPick hit = canvas.findClickedCell_({0.5, 1, 3}, front, box);
  EXPECT_EQ(hit.cellId, 25);
  box.offset_cell(25, 1);
  // The hit at z = 4 shows that picking follows the moved face.
  EXPECT_NEAR(canvas.findClickedCell_({0.5, 1, 4}, front, box).position[2], 4, 1e-9);
}

}  // namespace
}  // namespace zem
