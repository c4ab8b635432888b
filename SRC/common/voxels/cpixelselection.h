// The voxels that a user has selected.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "common/voxels/bitoverlay.h"
#include "common/voxels/pixelset.h"

namespace zem {

class ActiveArea;
class PixelSelectionCourier;

/// A set of voxels, kept both as a list and as a bitmap, so that it is quick to walk and to ask.
///
/// A change leaves alone the voxels that are not active, unless its name ends in "WithoutCheck",
/// and ignores those outside the grid. A courier is walked to its end before anything changes, so
/// it may read this selection, and its exception leaves the selection as it was.
class CPixelSelection : public WeakTarget {
public:
  CPixelSelection(const ICoord3D& sizeInPixels, const Coord3D& size,
                  CMicrostructure& microstructure);
  CPixelSelection(const CPixelSelection& other);
  virtual ~CPixelSelection() = default;

  std::unique_ptr<CPixelSelection> clone() const {
    return std::make_unique<CPixelSelection>(*this);
  }

  ICoord3D sizeInPixels() const { return bitmap_.sizeInPixels(); }
  const Coord3D& size() const { return bitmap_.size(); }
  /// Whether the voxel is in the grid.
  bool checkpixel(const ICoord3D& v) const { return bitmap_.voxels().contains(v); }
  /// Null once it has been freed.
  CMicrostructure* getMicrostructure() const { return set_.getMicrostructure(); }
  HoldRef microstructureHold() const { return set_.microstructureHold(); }
  static constexpr unsigned holdParts = Hold::voxels;
  /// The microstructure's, or null.
  const ActiveArea* getActiveArea() const;
  /// The voxels that the active area does not hold, whatever its override; x fastest.
  std::vector<ICoord3D> getActivePixels() const;

  bool isSelected(const ICoord3D& v) const { return bitmap_.get(v); }
  const std::vector<ICoord3D>& members() const { return set_.members(); }
  int len() const { return set_.len(); }
  bool empty() const { return set_.empty(); }
  std::pair<ICoord3D, ICoord3D> getBounds() const { return set_.getBounds(); }
  /// The selection's own set, which follows its changes.
  const PixelSet& getPixelGroup() const { return set_; }

  void select(PixelSelectionCourier& courier) { mark(active(courier)); }
  void unselect(PixelSelectionCourier& courier) { unmark(active(courier)); }
  /// A voxel that is delivered twice is flipped twice.
  void toggle(PixelSelectionCourier& courier) { flip(active(courier)); }
  void clear();
  void invert();

  void selectWithoutCheck(PixelSelectionCourier& courier) { mark(delivered(courier)); }
  void unselectWithoutCheck(PixelSelectionCourier& courier) { unmark(delivered(courier)); }
  void toggleWithoutCheck(PixelSelectionCourier& courier) { flip(delivered(courier)); }
  void clearWithoutCheck();
  void invertWithoutCheck();

  /// Keeps the selected voxels that are delivered and active. The inactive ones drop out too.
  void selectSelected(PixelSelectionCourier& courier);
  /// Adds the set's voxels, active or not.
  void setFromGroup(const PixelSet& group) { mark(group.members()); }

protected:
  void mark(std::vector<ICoord3D> voxels);

private:
  void unmark(std::vector<ICoord3D> voxels);
  void flip(std::vector<ICoord3D> voxels);
  std::vector<ICoord3D> delivered(PixelSelectionCourier& courier) const;
  std::vector<ICoord3D> active(PixelSelectionCourier& courier) const;
  bool allActive() const;

  PixelSet set_;
  BitmapOverlay bitmap_;
};

}  // namespace zem
