// Sets of voxels.
#pragma once

#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "common/runtime/hold.h"
#include "common/runtime/lock.h"
#include "common/runtime/weakref.h"
#include "common/voxels/voxelrange.h"

namespace zem {

class BitmapOverlay;
class BoolArray;
class CMicrostructure;

/// A set of voxels of one grid, as a list that is sorted and freed of repeats (weeded) only when
/// somebody needs that.
///
/// add and remove leave alone the voxels that are not active in the microstructure; the forms
/// "WithoutCheck" take them all. Adding a voxel outside the grid is an ErrProgrammingError, and
/// adds nothing. A list that is moved into an empty set is not copied.
class PixelSet : public WeakTarget {
public:
  PixelSet(const ICoord3D& size, CMicrostructure& microstructure);
  /// The same voxels, grid and microstructure, under a new id.
  PixelSet(const PixelSet& other);
  virtual ~PixelSet() = default;

  /// A plain set, also of a group.
  std::unique_ptr<PixelSet> clone() const { return std::make_unique<PixelSet>(*this); }

  /// Counts up from 0, over all sets.
  int id() const { return id_; }
  /// The voxel counts of the grid.
  const ICoord3D& sizeInPixels() const { return size_; }
  /// Null once it has been freed; then every voxel is active.
  CMicrostructure* getMicrostructure() const { return microstructure_.get(); }
  /// Its microstructure's, which outlives that.
  HoldRef microstructureHold() const { return hold_; }
  static constexpr unsigned holdParts = Hold::voxels;
  /// Throws ErrProgrammingError once it has been freed.
  CMicrostructure& microstructure() const { return microstructure_.require("microstructure"); }

  /// Sorted by x, then y, then z. Good until the set changes. It and len() weed.
  const std::vector<ICoord3D>& members() const;
  int len() const;
  bool empty() const;
  /// The least and the greatest index on each axis; INT_MAX and INT_MIN for an empty set.
  std::pair<ICoord3D, ICoord3D> getBounds() const;

  void add(std::vector<ICoord3D> voxels);
  void add(const ICoord3D& voxel) { add(std::vector{voxel}); }
  void addWithoutCheck(std::vector<ICoord3D> voxels);
  void addWithoutCheck(const ICoord3D& voxel) { addWithoutCheck(std::vector{voxel}); }
  void remove(std::vector<ICoord3D> voxels);
  void removeWithoutCheck(std::vector<ICoord3D> voxels);
  /// Removes every voxel, active or not.
  void clear();
  /// Adds the marked voxels that lie in the grid, active or not.
  void setFromBitmap(const BitmapOverlay& bitmap);
  /// Changes the grid, and removes the voxels that are not in the new one.
  void resize(const ICoord3D& size);

  /// Those of the voxels that are active in this set's microstructure.
  std::vector<ICoord3D> activeAmong(std::vector<ICoord3D> voxels) const;

  // These four leave the set alone, and mark the voxels of its grid that are to join or leave it.
  // Neighbours share a face, an edge or a corner. A radius is in voxels; a negative one is an
  // ErrUserError. Each passes over the whole grid, however small the set; expand and shrink take
  // up to the grid's voxels times the radius (or times its side, if that is less).

  /// Fills holes: the active voxels that have n neighbours in the set, until there are no more.
  BoolArray despeckle(int n) const;
  /// Drops specks: the members that have fewer than n neighbours left, until there are no more.
  BoolArray elkcepsed(int n) const;
  /// The active voxels outside the set that are within the radius of a member.
  BoolArray expand(double radius) const;
  /// The members that are within the radius of a voxel of the grid outside the set.
  BoolArray shrink(double radius) const;

protected:
  /// Called, under the lock, before the voxels join or leave; an exception stops the change. They
  /// are in the grid, but may repeat, and may be in or out of the set already.
  virtual void joining(std::span<const ICoord3D> /*voxels*/) {}
  virtual void leaving(std::span<const ICoord3D> /*voxels*/) {}

private:
  std::vector<ICoord3D> inGridAmong(std::vector<ICoord3D> voxels) const;
  /// Needs the lock.
  void weed() const;

  int id_;
  ICoord3D size_;
  WeakRef<CMicrostructure> microstructure_;
  HoldRef hold_;

  mutable SLock lock_;  // guards the next two
  mutable std::vector<ICoord3D> members_;
  mutable bool weeded_ = true;
};

}  // namespace zem
