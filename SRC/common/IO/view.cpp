/*
 * Copies a stored camera into VTK, edits an ordered list of clipping planes and turns the enabled
 * ones into a VTK implicit function. Access to a plane by index goes through checkedIndex, so a
 * bad index throws before anything changes. Comparison comes in two strengths, the camera alone or
 * the whole snapshot.
 */
#include "common/IO/view.h"

#include <iomanip>
#include <ostream>

#include <vtkCamera.h>
#include <vtkDoubleArray.h>
#include <vtkNew.h>
#include <vtkPlanes.h>
#include <vtkPoints.h>

#include "common/runtime/zemerror.h"

namespace zem {

void View::setCamera(vtkCamera& camera) const {
  camera.SetPosition(pos.data());
  camera.SetFocalPoint(focal.data());
  camera.SetViewUp(up.data());
  camera.SetViewAngle(angle);
}

const ClippingPlane& View::getClipPlane(int i) const {
  return planes_[checkedIndex(i, planes_.size())];
}

ClippingPlane& View::planeAt(int i) { return planes_[checkedIndex(i, planes_.size())]; }

void View::removeClipPlane(int i) {
  planes_.erase(planes_.begin() + checkedIndex(i, planes_.size()));
}

void View::replaceClipPlane(int i, ClippingPlane& plane) {
  ClippingPlane& stored = planeAt(i);
  // The flags must be copied to `plane` before the assignment, which overwrites the stored ones.
  stored.enabled() ? plane.enable() : plane.disable();
  stored.flipped() ? plane.flip() : plane.unflip();
  stored = plane;
}

void View::rebuildVtkPlanes(vtkPlanes& function) const {
  vtkNew<vtkPoints> points;
  points->SetDataTypeToDouble();
  vtkNew<vtkDoubleArray> normals;
  normals->SetNumberOfComponents(3);
  for (const ClippingPlane& plane : planes_) {
    if (!plane.enabled()) continue;
    const Coord3D normal = plane.normal().unitVector().coord();
    // A unit normal times the offset is a point on the plane: (0, 0, 1) and 2 give (0, 0, 2).
    // Flipping reverses the normal alone, so the plane stays put and its sides swap.
    points->InsertNextPoint((plane.offset() * normal).data());
    normals->InsertNextTuple((plane.flipped() ? -normal : normal).data());
  }
  function.SetPoints(points);
  function.SetNormals(normals);
}

bool View::equiv(const View& other) const {
  return pos == other.pos && focal == other.focal && norm2(up - other.up) <= 1e-12 &&
         angle == other.angle;
}

bool View::operator==(const View& other) const {
  // The same planes in another order compare unequal.
  return equiv(other) && size_x == other.size_x && size_y == other.size_y &&
         inverted_ == other.inverted_ && suppressed_ == other.suppressed_ &&
         planes_ == other.planes_;
}

std::ostream& operator<<(std::ostream& os, const View& view) {
  return os << "View(" << std::setprecision(20) << view.pos << ", " << view.focal << ", " << view.up
            << ", " << view.angle << ')';
}

}  // namespace zem
