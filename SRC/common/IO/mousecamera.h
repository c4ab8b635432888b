// Camera moves that follow a mouse drag, for a canvas in a window.
#pragma once

#include "common/values/coord.h"

namespace zem {

class GhostZEMCanvas;

/// Turns pointer positions into camera moves of a canvas. Positions are in the render window's
/// pixels, y growing downwards; each move goes from the last position to the new one, which it
/// then records, so a drag is a sequence of small moves.
class MouseCamera {
public:
  explicit MouseCamera(GhostZEMCanvas& canvas) : canvas_(canvas) {}

  /// Where a drag starts.
  void press(double x, double y) { last_ = {x, y}; }
  const Coord2D& last() const { return last_; }

  /// One degree for each pixel: a horizontal drag turns about the view-up, a vertical one about
  /// the horizontal axis of the screen, by at most 90 degrees in one step when the canvas turns
  /// around its own tumble centre.
  void tumble(double x, double y);
  /// Moves the camera so that the point of the focal plane under the pointer follows it.
  void track(double x, double y);
  /// Moving the pointer up brings the camera closer, by 1.02 for every two pixels.
  void dolly(double x, double y);

private:
  GhostZEMCanvas& canvas_;
  Coord2D last_{0, 0};
};

}  // namespace zem
