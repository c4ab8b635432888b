/*
 * Drags a virtual mouse over a ghost canvas and compares the camera with positions worked out by
 * hand. A drag starts with press(); tumble, dolly and track then take the pointer's new position
 * and act on the distance from the last one. The camera's state lives in the canvas, so the tests
 * read it from there.
 */
#include "common/IO/mousecamera.h"

#include <cmath>

#include <gtest/gtest.h>
#include <vtkCamera.h>
#include <vtkRenderer.h>

#include "common/IO/ghostzemcanvas.h"

namespace zem {
namespace {

void expectNear(const Coord3D& actual, const Coord3D& expected, double tolerance = 1e-6) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "component " << i;
}

/// A camera at (0, 0, 10) that looks at the origin, y up.
struct Dragged : testing::Test {
  Dragged() {
    canvas.set_size(400, 300);
    canvas.set_camera_position(0, 0, 10);
    canvas.set_camera_focal_point(0, 0, 0);
    // Pressing at (0, 0) makes the first position a test passes equal to the distance dragged.
    mouse.press(0, 0);
  }

  // Declared before the mouse, which is constructed from it.
  GhostZEMCanvas canvas;
  MouseCamera mouse{canvas};
};

TEST_F(Dragged, TumbleTurnsADegreeForEachPixelAroundEitherCenter) {
  // Azimuth by -30 degrees, then elevation by 20: a closed form in spherical coordinates.
  const Coord3D turned(-10 * std::cos(20 * M_PI / 180) * std::sin(30 * M_PI / 180),
                       10 * std::sin(20 * M_PI / 180),
                       10 * std::cos(20 * M_PI / 180) * std::cos(30 * M_PI / 180));
  // Guards the closed form itself with plain numbers, so that a slip in it cannot pass as a camera
  // error.
  expectNear(turned, {-4.698463, 3.420201, 8.137977});
  for (const bool aroundFocalPoint : {true, false}) {
    SCOPED_TRACE(aroundFocalPoint);
    canvas.set_camera_position(0, 0, 10);
    canvas.set_camera_focal_point(0, 0, 0);
    // The first pass tilts the view up, which setting position and focal point does not undo.
    canvas.get_renderer()->GetActiveCamera()->SetViewUp(0, 1, 0);
    if (aroundFocalPoint) {
      canvas.setTumbleAroundFocalPoint();
    } else {
      canvas.setTumbleCenter({0, 0, 0});
    }
    // Starts a new drag; otherwise the second pass would count from (30, 20) and not move.
    mouse.press(0, 0);
    mouse.tumble(30, 20);
    expectNear(canvas.get_camera_position(), turned);
    expectNear(canvas.get_camera_focal_point(), {0, 0, 0});
    EXPECT_NEAR(dot(canvas.get_camera_view_up(), canvas.get_camera_direction_of_projection()), 0,
                1e-12);
    EXPECT_EQ(mouse.last(), Coord2D(30, 20));
  }
}

TEST_F(Dragged, TumbleAboutACenterStopsAtAQuarterTurnAndTurnsTheViewUp) {
  canvas.setTumbleCenter({0, 0, 5});
  // 200 pixels would be 200 degrees, but the turn stops at 90. The camera, 5 in front of the
  // centre, ends 5 above it at (0, 5, 5), and the focal point, 5 behind, ends 5 below.
  mouse.tumble(0, 200);
  expectNear(canvas.get_camera_position(), {0, 5, 5});
  expectNear(canvas.get_camera_focal_point(), {0, -5, 5});
  expectNear(canvas.get_camera_view_up(), {0, 0, -1});
  expectNear(canvas.get_camera_direction_of_projection(), {0, -1, 0});
}

TEST_F(Dragged, DollyBringsTheCameraCloserAsThePointerGoesUp) {
  mouse.dolly(15, 0);
  EXPECT_DOUBLE_EQ(canvas.get_camera_distance(), 10);
  mouse.dolly(15, -10);
  // The distance shrinks by a factor of 1.02 for every two pixels: ten pixels up give 1.02^5 and a
  // distance of about 9.06. Moving back by ten restores it.
  EXPECT_NEAR(canvas.get_camera_distance(), 10 / std::pow(1.02, 5), 1e-12);
  mouse.dolly(15, 0);
  EXPECT_NEAR(canvas.get_camera_distance(), 10, 1e-12);
}

TEST_F(Dragged, TrackMovesTheSceneWithThePointer) {
  vtkRenderer& renderer = *canvas.get_renderer();
  const auto onScreen = [&](const Coord3D& point) {
    renderer.SetWorldPoint(point[0], point[1], point[2], 1);
    renderer.WorldToDisplay();
    const double* display = renderer.GetDisplayPoint();
    return Coord2D(display[0], display[1]);
  };
  const Coord3D origin(0, 0, 0);
  const Coord2D before = onScreen(origin);
  mouse.track(5, 3);  // y grows downwards for the pointer, upwards on the display
  const Coord2D after = onScreen(origin);
  EXPECT_NEAR(after[0] - before[0], 5, 1e-9);
  EXPECT_NEAR(after[1] - before[1], -3, 1e-9);
  // Position and focal point must move together, or tracking would also zoom or turn.
  EXPECT_NEAR(canvas.get_camera_distance(), 10, 1e-12);
}

}  // namespace
}  // namespace zem
