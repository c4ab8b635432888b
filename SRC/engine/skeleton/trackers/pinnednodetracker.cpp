/*
 * Writes a tracker's pins to its nodes' flags, and passes pins on to the next skeleton's tracker.
 */
#include "engine/skeleton/trackers/pinnednodetracker.h"

#include <ostream>

namespace zem {

void CPinnedNodeTracker::setFlags(bool pinned) const {
  // as() checks all members before the first flag changes.
  for (CSkeletonNode* node : members_.as<CSkeletonNode>()) node->setPinned(pinned);
}

void CPinnedNodeTracker::clear() {
  // Must come before the set is emptied, as the set tells which flags to take back.
  clearskeleton();
  members_.clear();
}

std::unique_ptr<CPinnedNodeTracker> CPinnedNodeTracker::clone() const {
  return std::make_unique<CPinnedNodeTracker>(*this);
}

// Overridden so that the copy stays a deputy, with a deputy's sharesNodes() and implied_pin().
std::unique_ptr<CPinnedNodeTracker> CDeputyPinnedNodeTracker::clone() const {
  return std::make_unique<CDeputyPinnedNodeTracker>(*this);
}

void CPinnedNodeTracker::implied_pin(const CPinnedNodeTracker& other) {
  for (const CSkeletonNode* node : other.get().as<CSkeletonNode>()) {
    for (CSkeletonSelectable* relative : node->getChildren()) {
      auto& child = static_cast<CSkeletonNode&>(*relative);
      if (nodePosition(child) == nodePosition(*node)) add(child);
    }
  }
}

void CDeputyPinnedNodeTracker::implied_pin(const CPinnedNodeTracker& other) {
  // The nodes are shared, so one node's places in two skeletons are compared.
  for (CSkeletonNode* node : other.get().as<CSkeletonNode>()) {
    if (nodePosition(*node) == other.nodePosition(*node)) add(*node);
  }
}

std::string CPinnedNodeTracker::printself() const {
  return concat(classname(), '(', static_cast<const void*>(this), ')');
}

std::ostream& operator<<(std::ostream& os, const CPinnedNodeTracker& tracker) {
  return os << tracker.printself();
}

}  // namespace zem
