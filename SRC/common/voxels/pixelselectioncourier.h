// The interface through which a selection is told which voxels a command means.
#pragma once

#include <iosfwd>

#include "common/runtime/reachedholds.h"
#include "common/runtime/weakref.h"
#include "common/values/coord.h"

namespace zem {

class CMicrostructure;

/// Delivers voxels one by one; they may repeat, and may lie outside the grid. A courier serves one
/// walk: once done, it stays done.
class PixelSelectionCourier : public WeakTarget {
public:
  virtual ~PixelSelectionCourier() = default;

  /// Goes to the first voxel, or becomes done if there is none.
  virtual void start() = 0;
  /// Only while it is not done.
  virtual ICoord3D currentPoint() const = 0;
  /// Goes to the next voxel, or becomes done.
  virtual void next() = 0;
  bool done() const { return done_; }

  /// Calls visit(voxel) for each voxel. A courier that is done already is not even started.
  template <class Visit>
  void walk(Visit visit) {
    if (done_) return;
    for (start(); !done_; next()) visit(currentPoint());
  }

  virtual void print(std::ostream& os) const = 0;

  /// Null if it was given none, or if that has been freed.
  CMicrostructure* getMicrostructure() const { return microstructure_.get(); }

  /// The holds of what its walk reads besides the voxels of its microstructure, which a call that
  /// walks it takes: those of the images of the couriers that read one. Safe while another thread
  /// frees what they guard.
  virtual void readHolds(ReachedHolds& /*holds*/) const {}

protected:
  explicit PixelSelectionCourier(CMicrostructure* microstructure);

  void setDone() { done_ = true; }
  /// Throws ErrProgrammingError if there is none.
  CMicrostructure& microstructure() const { return microstructure_.require("microstructure"); }
  ICoord3D pixelFromPoint(const Coord3D& p) const;

private:
  WeakRef<CMicrostructure> microstructure_;
  bool done_ = false;
};

std::ostream& operator<<(std::ostream& os, const PixelSelectionCourier& courier);

}  // namespace zem
