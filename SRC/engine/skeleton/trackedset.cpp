/*
 * Keeps each set's map and its objects' lists of the sets that hold them in step.
 */
#include "engine/skeleton/trackedset.h"

namespace zem {

TrackedSet::TrackedSet(const TrackedSet& other) : TrackedSet() {
  for (CSkeletonSelectable* member : other) insert(*member);
}

CSkeletonSelectable* TrackedSet::find(uidtype uid) const {
  const auto found = members_.find(uid);
  return found == members_.end() ? nullptr : found->second;
}

void TrackedSet::insert(CSkeletonSelectable& object) {
  // The hinted call returns no success flag, and a duplicate must not list the set twice.
  const int before = size();
  members_.try_emplace(members_.end(), object.getUid(), &object);  // they mostly come in order
  if (size() > before) object.holders_.push_front(this);
}

void TrackedSet::erase(CSkeletonSelectable& object) {
  if (members_.erase(object.getUid())) object.holders_.remove(this);
}

void TrackedSet::clear() {
  // Not erase(), which would invalidate the loop's iterator.
  for (CSkeletonSelectable* member : *this) member->holders_.remove(this);
  members_.clear();
}

}  // namespace zem
