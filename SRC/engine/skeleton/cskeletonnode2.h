// The corner points of a skeleton.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "common/runtime/livecount.h"
#include "common/runtime/timestamp.h"
#include "engine/skeleton/cskeletonselectable.h"

class vtkPoints;

namespace zem {

/// A node is where the active member of its skeleton's family has it. It keeps its entry in the
/// skeleton's points up to date, so that a move shows in every grid that shares them.
class CSkeletonNode final : public CSkeletonSelectable, public LiveCounted<CSkeletonNode> {
public:
  /// Free along all axes. It is appended to `points`, which must outlive it.
  CSkeletonNode(const Coord3D& position, vtkPoints& points);
  /// Its child for a new skeleton, alike in position, mobility and the move that can be undone.
  std::unique_ptr<CSkeletonNode> copy_child(vtkPoints& points);

  const Coord3D& position() const { return position_; }
  /// Its place in its skeleton's nodes and points.
  int getIndex() const { return index_; }
  /// The category of the voxel that it lies in.
  int dominantPixel(const CSkeletonBase& skeleton) const;

  // Mobility. A pinned node is free along no axis.

  bool movable(int axis) const { return !pinned() && (mobility_ & xmovable_ << axis); }
  bool movable_x() const { return movable(0); }
  bool movable_y() const { return movable(1); }
  bool movable_z() const { return movable(2); }
  bool movable() const { return movable_x() || movable_y() || movable_z(); }
  bool pinned() const { return !(mobility_ & unpinned_); }

  void setMobility(int axis, bool free) { setFlag(xmovable_ << axis, free); }
  /// Touches no tracker.
  void setPinned(bool pinned) { setFlag(unpinned_, !pinned); }
  void copyMobility(const CSkeletonNode& other) { mobility_ = other.mobility_; }

  // Moves. The latest one can be undone.

  /// Along its free axes only. Returns whether the position changed.
  bool moveTo(const Coord3D& target);
  bool moveBy(const Coord3D& displacement) { return moveTo(position_ + displacement); }
  /// Counts as a move even if the position stays the same.
  void unconstrainedMoveTo(const Coord3D& target);
  /// Where moveTo() would put it.
  Coord3D constrained(const Coord3D& target) const;
  /// Whether moveTo() would get there.
  bool canMoveTo(const Coord3D& target) const { return constrained(target) == target; }
  /// Only this node's mobility counts.
  bool canMergeWith(const CSkeletonNode& other) const { return canMoveTo(other.position_); }

  /// Undoes the latest move, and what the elements have cached since. Again, it does nothing.
  void moveBack();
  /// Goes that fraction of the way back, and can still go the rest. Ignores one outside (0, 1].
  void moveBackScaled(double fraction);
  /// Leaves moveBack() nothing to undo.
  void forgetMove() { undo_.reset(); }
  /// When it came to where it is; timeZero if it was made there.
  const TimeStamp& moved() const { return moved_; }

  // Elements, in the order they were added

  std::span<CSkeletonElement* const> elements() const { return elements_; }
  /// Throws ErrBadIndex unless 0 <= i < nElements().
  CSkeletonElement& getElement(int i) const;
  bool hasElement(const CSkeletonElement& element) const;
  /// Whether some element is illegal.
  bool illegal() const;
  /// Revives a defunct node.
  void addElement(CSkeletonElement& element);
  void removeElement(const CSkeletonElement& element);

  Coord3D center() const override { return position_; }
  bool active(const CSkeletonBase& skeleton) const override;
  ElementList getElements() const override { return {elements_.begin(), elements_.end()}; }
  int nElements() const override { return static_cast<int>(elements_.size()); }
  VTKCellType getCellType() const override { return VTK_VERTEX; }
  vtkSmartPointer<vtkIdList> getPointIds() const override;
  vtkSmartPointer<vtkCell> getVtkCell() const override { return cellAt({&position_, 1}); }
  void print(std::ostream& os) const override;
  std::string_view classname() const override { return "CSkeletonNode"; }
  std::string_view modulename() const override { return "radare.SWIG.engine.cskeletonnode2"; }

private:
  friend class CSkeleton;

  static constexpr std::uint8_t xmovable_ = 1, ymovable_ = 2, zmovable_ = 4, unpinned_ = 8;

  struct Undo {
    Coord3D lastPosition;
    TimeStamp prevMoved;
    TimeStamp departure;  // from lastPosition; moveBackScaled() takes moved_ beyond it
  };

  void setFlag(int flag, bool on) { mobility_ = on ? mobility_ | flag : mobility_ & ~flag; }
  void place(const Coord3D& position);
  /// Takes the next index of the points.
  void appendPoint();

  std::uint8_t mobility_ = xmovable_ | ymovable_ | zmovable_ | unpinned_;
  int index_;
  Coord3D position_;
  TimeStamp moved_ = timeZero;
  std::vector<CSkeletonElement*> elements_;
  vtkPoints& points_;
  std::optional<Undo> undo_;
};

using NodeSpan = std::span<CSkeletonNode* const>;

long get_globalNodeCount();

}  // namespace zem
