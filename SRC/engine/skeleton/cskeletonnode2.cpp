/*
 * Moving a node keeps its position, its entry in the shared vtkPoints and its time stamp in step.
 * Moves record what is needed to undo them before they write the new place. Undoing one also
 * restores the stamp and reverts the homogeneity that the node's elements have cached.
 */
#include "engine/skeleton/cskeletonnode2.h"

#include <algorithm>
#include <ostream>

#include <vtkIdList.h>
#include <vtkPoints.h>

#include "common/voxels/cmicrostructure.h"
#include "engine/skeleton/cskeletonbase.h"

namespace zem {

CSkeletonNode::CSkeletonNode(const Coord3D& position, vtkPoints& points)
    : position_(position), points_(points) {
  appendPoint();
}

// The child starts without elements, so its moveBack() reverts only the caches of elements that
// have been added to it by then.
std::unique_ptr<CSkeletonNode> CSkeletonNode::copy_child(vtkPoints& points) {
  auto child = std::make_unique<CSkeletonNode>(position_, points);
  child->copyMobility(*this);
  child->moved_ = moved_;
  child->undo_ = undo_;
  adopt(*child);
  return child;
}

void CSkeletonNode::appendPoint() {
  index_ = static_cast<int>(points_.InsertNextPoint(position_.data()));
  // VTK does not notice writes to single points, so Modified() must announce them.
  points_.Modified();
}

void CSkeletonNode::place(const Coord3D& position) {
  position_ = position;
  points_.SetPoint(index_, position_.data());
  points_.Modified();
}

Coord3D CSkeletonNode::constrained(const Coord3D& target) const {
  // A node at (1, 2, 0) that is fixed along z and sent to (3, 4, 5) goes to (3, 4, 0).
  return Coord3D::generate([&](int axis) { return (movable(axis) ? target : position_)[axis]; });
}

bool CSkeletonNode::moveTo(const Coord3D& target) {
  const Coord3D reached = constrained(target);
  if (reached == position_) {
    // Without this, a moveBack() after a move that went nowhere would undo an earlier one.
    forgetMove();
    return false;
  }
  unconstrainedMoveTo(reached);
  return true;
}

void CSkeletonNode::unconstrainedMoveTo(const Coord3D& target) {
  const TimeStamp prevMoved = moved_.cloneAndIncrement();
  // This must precede place(), which overwrites position_. The last field takes moved_ as the
  // increment left it.
  undo_ = {position_, prevMoved, moved_};
  place(target);
}

void CSkeletonNode::moveBack() {
  if (!undo_) return;
  place(undo_->lastPosition);
  moved_ = undo_->prevMoved;
  // The revert uses the departure stamp because moveBackScaled() may have advanced moved_ since.
  // The record is read until here, so it is forgotten last.
  for (CSkeletonElement* element : elements_) element->revertHomogeneity(undo_->departure);
  forgetMove();
}

void CSkeletonNode::moveBackScaled(double fraction) {
  if (fraction == 1) return moveBack();
  if (!undo_ || !(0 < fraction && fraction < 1)) return;
  // In this form a coordinate that did not change keeps its bits, and so its side of the box.
  place(position_ + fraction * (undo_->lastPosition - position_));
  // The record is kept: after a move from 0 to 8, a fraction of 0.25 leaves the node at 6, and
  // moveBack() still returns it to 0.
  ++moved_;
}

CSkeletonElement& CSkeletonNode::getElement(int i) const {
  return *elements_[checkedIndex(i, elements_.size())];
}

bool CSkeletonNode::hasElement(const CSkeletonElement& element) const {
  return std::ranges::find(elements_, &element) != elements_.end();
}

bool CSkeletonNode::illegal() const {
  return std::ranges::any_of(elements_, &CSkeletonElement::illegal);
}

void CSkeletonNode::addElement(CSkeletonElement& element) {
  // There is no check for duplicates; removeElement() erases every occurrence.
  elements_.push_back(&element);
  setDefunct(false);
}

void CSkeletonNode::removeElement(const CSkeletonElement& element) {
  std::erase(elements_, &element);
}

int CSkeletonNode::dominantPixel(const CSkeletonBase& skeleton) const {
  return skeleton.getMicrostructure().category(position_);
}

bool CSkeletonNode::active(const CSkeletonBase& skeleton) const {
  return skeleton.getMicrostructure().isActive(position_);
}

vtkSmartPointer<vtkIdList> CSkeletonNode::getPointIds() const {
  const auto ids = vtkSmartPointer<vtkIdList>::New();
  ids->InsertNextId(index_);
  return ids;
}

void CSkeletonNode::print(std::ostream& os) const {
  os << "Node " << position_ << ' ' << getUid() << ' ' << index_;
}

long get_globalNodeCount() { return CSkeletonNode::liveCount(); }

}  // namespace zem
