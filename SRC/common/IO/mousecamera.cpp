/*
 * Converts pointer displacements into changes of the canvas's view. Each move takes the difference
 * from the stored position and then stores the new one, so press must come before a drag's first
 * move. Tumbling turns the active VTK camera directly, while tracking and dollying hand their
 * result to the canvas.
 */
#include "common/IO/mousecamera.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <vtkCamera.h>
#include <vtkRenderer.h>

#include "common/IO/ghostzemcanvas.h"
#include "common/IO/vtkutils.h"
#include "common/values/matrix3.h"

namespace zem {
namespace {

constexpr double radiansPerPixel = std::numbers::pi / 180;

/// Turns the camera by `turn` about `center`: its position, its focal point and its view-up.
void turnCamera(vtkCamera& camera, const Coord3D& center, const Matrix3& turn) {
  const Coord3D position = toCoord(camera.GetPosition()), focal = toCoord(camera.GetFocalPoint());
  // Points turn relative to the centre, but the view-up is a direction and turns without it.
  camera.SetPosition((center + turn * (position - center)).data());
  camera.SetFocalPoint((center + turn * (focal - center)).data());
  camera.SetViewUp((turn * toCoord(camera.GetViewUp())).data());
}

}  // namespace

void MouseCamera::tumble(double x, double y) {
  vtkCamera& camera = *canvas_.get_renderer()->GetActiveCamera();
  if (const std::optional<Coord3D>& center = canvas_.tumbleCenter()) {
    const double across = (last_[0] - x) * radiansPerPixel;
    camera.OrthogonalizeViewUp();
    turnCamera(camera, *center, rotateAboutAxis(across, toCoord(camera.GetViewUp())));
    camera.OrthogonalizeViewUp();
    // The two vectors are perpendicular and of unit length here, so their product is a unit axis.
    const Coord3D sideways =
        cross(toCoord(camera.GetDirectionOfProjection()), toCoord(camera.GetViewUp()));
    const double up =
        std::clamp((last_[1] - y) * radiansPerPixel, -std::numbers::pi / 2, std::numbers::pi / 2);
    // The view-up turns too, or a turn by 90 degrees would leave it along the line of sight.
    turnCamera(camera, *center, rotateAboutAxis(up, sideways));
  } else {
    camera.Azimuth(last_[0] - x);
    camera.Elevation(y - last_[1]);
    // Elevation leaves the view-up as it was, and repeated steps would bring it along the line of
    // sight.
    camera.OrthogonalizeViewUp();
  }
  last_ = {x, y};
}

void MouseCamera::track(double x, double y) {
  vtkRenderer& renderer = canvas_.viewRenderer();
  const Coord3D focal = canvas_.get_camera_focal_point();
  // The moved point keeps the focal point's display depth, so both lie in one plane parallel to
  // the screen. The shift runs from the target back to the focal point, against the pointer.
  renderer.SetWorldPoint(focal[0], focal[1], focal[2], 1.0);
  renderer.WorldToDisplay();
  const double* display = renderer.GetDisplayPoint();
  // Display y grows upwards, the pointer's downwards.
  renderer.SetDisplayPoint(display[0] + (x - last_[0]), display[1] - (y - last_[1]), display[2]);
  renderer.DisplayToWorld();
  const double* world = renderer.GetWorldPoint();
  Coord3D target = toCoord(world);
  if (world[3] != 0) target = target / world[3];
  last_ = {x, y};
  const Coord3D shift = focal - target;
  canvas_.track(shift[0], shift[1], shift[2]);
}

void MouseCamera::dolly(double x, double y) {
  // Twenty pixels up give 1.02 to the 10th, about 1.22; twenty down give the inverse, so the
  // factors cancel.
  canvas_.dolly(std::pow(1.02, (last_[1] - y) * 0.5));
  last_ = {x, y};
}

}  // namespace zem
