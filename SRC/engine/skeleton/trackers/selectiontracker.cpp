/*
 * Keeps two records of a selection in step: a tracker's member set and the flag on each object.
 * The base class walks the members through get(), so a deputy acts on its sheriff's set, while
 * setSelected changes one object and lets the change spread to its relatives.
 */
#include "engine/skeleton/trackers/selectiontracker.h"

#include <algorithm>

#include "engine/skeleton/cskeletonbase.h"

namespace zem {

void CSelectionTrackerBase::write() const {
  for (CSkeletonSelectable* member : get()) member->local_select();
}

void CSelectionTrackerBase::clearskeleton() const {
  for (CSkeletonSelectable* member : get()) member->local_deselect();
}

void CSelectionTrackerBase::clear() {
  // Must come first: it finds the flags to clear through the members, which the next line drops.
  clearskeleton();
  sheriff().members_.clear();
}

CSelectionTracker::CSelectionTracker(const CSkeletonBase& skeleton)
    : CSelectionTrackerBase(skeleton.microstructureHold()) {}

std::unique_ptr<CSelectionTracker> CSelectionTracker::clone() const {
  return std::make_unique<CSelectionTracker>(*this);
}

void CSelectionTracker::implied_select(const CSelectionTrackerBase& source) {
  for (const CSkeletonSelectable* selected : source.get()) {
    for (CSkeletonSelectable* child : selected->getChildren()) add(*child);
  }
}

void CSelectionTracker::mark(CSkeletonSelectable& object, bool selected) {
  members_.setMember(object, selected);
  selected ? object.local_select() : object.local_deselect();
}

long getTrackerCount() { return CSelectionTrackerBase::liveCount(); }

void setSelected(CSkeletonSelectable& object, bool selected,
                 const Lineage<CSelectionTracker>& trackers) {
  const auto agrees = [&](const CSkeletonSelectable* other) {
    return other->isSelected() == selected;
  };
  // Looks back from the relative: when one of a child's two selected parents is deselected, the
  // other still disagrees, so the child stays selected.
  const auto follows = [&](const CSkeletonSelectable& relative, SkeletonMapDir direction) {
    return std::ranges::all_of(relative.getRelatives(otherMapDir(direction)), agrees);
  };
  trackers.spread(object, follows, [&](CSelectionTracker& tracker, CSkeletonSelectable& reached) {
    tracker.mark(reached, selected);
  });
}

}  // namespace zem
