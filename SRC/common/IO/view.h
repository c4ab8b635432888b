// A snapshot of what a canvas shows.
#pragma once

#include <iosfwd>
#include <memory>
#include <vector>

#include "common/values/clip.h"
#include "common/values/coord.h"

class vtkCamera;
class vtkPlanes;

namespace zem {

/// The camera, the window's size and the clipping. It refers to no canvas.
///
/// A plane index outside the list throws ErrBadIndex.
class View {
public:
  View(const Coord3D& pos, const Coord3D& focal, const Coord3D& up, double angle, int size_x,
       int size_y)
      : size_x(size_x), size_y(size_y), pos(pos), focal(focal), up(up), angle(angle) {}

  std::unique_ptr<View> clone() const { return std::make_unique<View>(*this); }

  void setCamera(vtkCamera& camera) const;

  const std::vector<ClippingPlane>& clipPlanes() const { return planes_; }
  int nClipPlanes() const { return static_cast<int>(planes_.size()); }
  /// Valid until a plane is added or removed.
  const ClippingPlane& getClipPlane(int i) const;
  void addClipPlane(const ClippingPlane& plane) { planes_.push_back(plane); }
  void removeClipPlane(int i);
  /// Plane i takes the direction and the offset, and keeps its flags. `plane` gets those flags too.
  void replaceClipPlane(int i, ClippingPlane& plane);
  void enableClipPlane(int i) { planeAt(i).enable(); }
  void disableClipPlane(int i) { planeAt(i).disable(); }
  void flipClipPlane(int i) { planeAt(i).flip(); }
  void unflipClipPlane(int i) { planeAt(i).unflip(); }
  bool enabledClipPlane(int i) const { return getClipPlane(i).enabled(); }
  /// Makes `function` describe the enabled planes, in order. It is negative behind all of them.
  void rebuildVtkPlanes(vtkPlanes& function) const;

  /// Whether what lies behind all the planes is cut away, instead of kept.
  bool invertedClip() const { return inverted_; }
  void invertClipOn() { inverted_ = true; }
  void invertClipOff() { inverted_ = false; }

  /// Whether nothing is clipped, whatever the planes.
  bool suppressedClip() const { return suppressed_; }
  void suppressClipOn() { suppressed_ = true; }
  void suppressClipOff() { suppressed_ = false; }

  /// Whether the cameras are the same: `up` within 1e-6, since VTK normalizes it, the rest exactly.
  bool equiv(const View& other) const;
  bool operator==(const View& other) const;

  int size_x, size_y;  ///< in pixels
  Coord3D pos, focal, up;
  double angle;  ///< the full view angle, in degrees

private:
  ClippingPlane& planeAt(int i);

  std::vector<ClippingPlane> planes_;
  bool inverted_ = false, suppressed_ = false;
};

/// Writes View((0, 0, 10), (0, 0, 0), (0, 1, 0), 30), and leaves the stream's precision at 20.
std::ostream& operator<<(std::ostream& os, const View& view);

}  // namespace zem
