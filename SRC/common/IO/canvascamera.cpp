// The canvas's camera.
#include <algorithm>
#include <cmath>

#include <vtkCamera.h>
#include <vtkMath.h>
#include <vtkRenderer.h>

#include "common/IO/ghostzemcanvas.h"
#include "common/IO/vtkutils.h"

namespace zem {

// Moves, turns and fits the renderer's active camera, which VTK makes when it is first asked for.
// The plain moves pass straight to that camera and leave its clipping range alone;
// recalculate_clipping fits the range to what is visible. The fitting functions start from the
// bounds of the visible props and do nothing when there are none, so an empty scene keeps the
// camera it had.
vtkCamera& GhostZEMCanvas::camera() const { return *renderer_->GetActiveCamera(); }

void GhostZEMCanvas::track(double dx, double dy, double dz) {
  // The position and the focal point take the same shift, so the direction and the distance of the
  // view stay as they were.
  const Coord3D shift(dx, dy, dz), focal = get_camera_focal_point();
  camera().SetPosition((get_camera_position() + shift).data());
  camera().SetFocalPoint((focal + shift).data());
}

// A factor of 2 halves the distance to the focal point, while zoom leaves the camera in place and,
// in perspective, halves the view angle.
void GhostZEMCanvas::dolly(double factor) { camera().Dolly(factor); }
void GhostZEMCanvas::zoom(double factor) { camera().Zoom(factor); }
void GhostZEMCanvas::roll(double angle) { camera().Roll(angle); }
void GhostZEMCanvas::pitch(double angle) { camera().Pitch(angle); }
void GhostZEMCanvas::yaw(double angle) { camera().Yaw(angle); }
// Azimuth and elevation swing the camera around the focal point; yaw and pitch swing the focal
// point around the camera.
void GhostZEMCanvas::azimuth(double angle) { camera().Azimuth(angle); }
void GhostZEMCanvas::elevation(double angle) { camera().Elevation(angle); }
// Elevation and pitch leave the view-up vector unchanged, so it stops being perpendicular to the
// line of sight; this makes it so again.
void GhostZEMCanvas::orthogonalize_view_up() { camera().OrthogonalizeViewUp(); }
// The renderer's own resets, but for the size of the canvas's window rather than the renderer's.

void GhostZEMCanvas::recalculate_clipping() {
  double bounds[6];
  renderer_->ComputeVisiblePropBounds(bounds);
  if (vtkMath::AreBoundsInitialized(bounds)) viewRenderer().ResetCameraClippingRange(bounds);
}

void GhostZEMCanvas::reset() {
  double bounds[6];
  renderer_->ComputeVisiblePropBounds(bounds);
  if (vtkMath::AreBoundsInitialized(bounds)) viewRenderer().ResetCamera(bounds);
}

CRectangularPrism GhostZEMCanvas::visibleBounds() const {
  const double* b = renderer_->ComputeVisiblePropBounds();
  if (!vtkMath::AreBoundsInitialized(b)) return {};
  // VTK gives the bounds as low and high for each axis in turn, so the even entries form the lower
  // corner and the odd ones the upper.
  return {{b[0], b[2], b[4]}, {b[1], b[3], b[5]}};
}

void GhostZEMCanvas::recenter() {
  const CRectangularPrism scene = visibleBounds();
  if (scene.empty()) return;
  // The vector from the camera to its focal point, taken before the move so that distance and
  // direction outlast it.
  const Coord3D sight = get_camera_distance() * get_camera_direction_of_projection();
  const Coord3D focal = 0.5 * scene.upperrightfront();
  camera().SetPosition((focal - sight).data());
  camera().SetFocalPoint(focal.data());
}

void GhostZEMCanvas::dolly_fill() {
  CRectangularPrism scene = visibleBounds();
  if (scene.empty()) return;
  // Widening the scene first leaves a border around it. The camera is then moved to fit, where
  // zoom_fill keeps the distance and changes the angle.
  scene.expand(margin_);
  viewRenderer().ResetCamera(scene.xmin(), scene.xmax(), scene.ymin(), scene.ymax(), scene.zmin(),
                             scene.zmax());
}

void GhostZEMCanvas::zoom_fill() {
  const CRectangularPrism scene = visibleBounds();
  if (scene.empty()) return;
  // Comes before the corners are projected, since they must be measured from where the camera will
  // stand.
  recenter();
  double reach = 0;  // 1 is the window's edge
  vtkRenderer& sized = viewRenderer();
  for (int i = 0; i < scene.ncorners(); ++i) {
    // A copy, because WorldToView overwrites its arguments with the view coordinates.
    Coord3D corner = scene[i];
    sized.WorldToView(corner[0], corner[1], corner[2]);
    reach = std::max({reach, std::abs(corner[0]), std::abs(corner[1])});
  }
  // The whole angle stands where geometry has the half, so the margin is only approximate.
  const double tangent = std::tan(vtkMath::RadiansFromDegrees(get_camera_view_angle()));
  // With an angle of 30 degrees, a reach of 0.5 and a margin of 0.1, the tangent 0.577 becomes
  // 0.321 and the new angle is about 17.8 degrees. A margin of 1 would divide by zero.
  camera().SetViewAngle(vtkMath::DegreesFromRadians(std::atan(tangent * reach / (1 - margin_))));
}

Coord3D GhostZEMCanvas::get_camera_position() const { return toCoord(camera().GetPosition()); }
Coord3D GhostZEMCanvas::get_camera_focal_point() const { return toCoord(camera().GetFocalPoint()); }
Coord3D GhostZEMCanvas::get_camera_view_up() const { return toCoord(camera().GetViewUp()); }
double GhostZEMCanvas::get_camera_distance() const { return camera().GetDistance(); }
double GhostZEMCanvas::get_camera_view_angle() const { return camera().GetViewAngle(); }

Coord3D GhostZEMCanvas::get_camera_direction_of_projection() const {
  return toCoord(camera().GetDirectionOfProjection());
}

void GhostZEMCanvas::set_camera_position(double x, double y, double z) {
  // The focal point stays, so this also changes the direction and distance of the view.
  camera().SetPosition(x, y, z);
}

void GhostZEMCanvas::set_camera_focal_point(double x, double y, double z) {
  camera().SetFocalPoint(x, y, z);
}

}  // namespace zem
