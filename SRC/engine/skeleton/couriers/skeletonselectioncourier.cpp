/*
 * Applies a selection change to each active object that a courier's walk yields, and passes the
 * change to the child and parent trackers through a Lineage. The skeleton and the trackers are
 * held by weak references, which are resolved anew for each change. An IntersectionCourier copies
 * this route from another courier, filters that courier's objects once, and then leaves it without
 * a route.
 */
#include "engine/skeleton/couriers/skeletonselectioncourier.h"

namespace zem {
namespace {

std::vector<CSelectionTrackerBase*> resolved(const auto& references) {
  std::vector<CSelectionTrackerBase*> trackers;
  trackers.reserve(references.size());
  for (const auto& reference : references) {
    trackers.push_back(&reference.require("courier's selection tracker"));
  }
  return trackers;
}

}  // namespace

SkeletonSelectionCourier::SkeletonSelectionCourier(const CSkeletonBase& skeleton,
                                                   CSelectionTrackerVector children,
                                                   CSelectionTrackerVector parents)
    : SkeletonSelectionCourier(Route{&skeleton, TrackerList(children.begin(), children.end()),
                                     TrackerList(parents.begin(), parents.end())}) {}

const SkeletonSelectionCourier::Route& SkeletonSelectionCourier::route() const {
  if (!route_) throw ErrProgrammingError("The courier was used up by an IntersectionCourier");
  return *route_;
}

void SkeletonSelectionCourier::change(bool (*toBeSelected)(bool)) const {
  const CSkeletonBase& skeleton = this->skeleton();
  // The trackers are resolved before the walk starts, so a missing one throws before any object
  // has changed.
  const Lineage<CSelectionTracker> trackers(CSelectionTrackerVector(resolved(route().children)),
                                            CSelectionTrackerVector(resolved(route().parents)));
  walk(skeleton, [&](CSkeletonSelectable& object) {
    if (object.active(skeleton)) setSelected(object, toBeSelected(object.isSelected()), trackers);
  });
}

void SkeletonSelectionCourier::select() const {
  change([](bool) { return true; });
}

void SkeletonSelectionCourier::deselect() const {
  change([](bool) { return false; });
}

void SkeletonSelectionCourier::toggle() const {
  // The flag is read at each visit, so an object that a walk yields twice is flipped twice and
  // ends as it began.
  change([](bool isSelected) { return !isSelected; });
}

IntersectionCourier::IntersectionCourier(const CSelectionTracker& tracker,
                                         SkeletonSelectionCourier& other)
    : SkeletonSelectionCourier(other.route()) {
  other.walk(skeleton(), [&](CSkeletonSelectable& object) {
    // The tracker is read only here, so later changes to its selection do not affect this courier.
    if (tracker.get().find(object.getUid())) objects_.insert(object);
  });
  // This comes last because the other's walk may throw, and in that case it keeps its route and
  // stays usable.
  other.route_.reset();
}

void IntersectionCourier::walk(const CSkeletonBase&, const Visitor& visit) const {
  for (CSkeletonSelectable* object : objects_) visit(*object);
}

}  // namespace zem
