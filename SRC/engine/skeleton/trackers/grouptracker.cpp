/*
 * Keeps named sets of skeleton objects, and carries a change of membership on to parents and
 * children. The functions at the end go through setMember(), which checks that the trackers of the
 * Lineage have the group, and then lets the Lineage walk the relatives and mark() them. A mark
 * changes both the set and the object's own list of names. Whether the walk goes on is asked of
 * the objects, not of the sets, so the two must agree.
 */
#include "engine/skeleton/trackers/grouptracker.h"

#include <algorithm>
#include <ostream>
#include <utility>
#include <vector>

#include "engine/skeleton/cskeletonbase.h"
#include "engine/skeleton/trackers/lineage.h"

namespace zem {
namespace {

using GroupLineage = Lineage<CGroupTracker>;

auto& findGroup(auto& groups, std::string_view name) {
  const auto found = groups.find(name);
  if (found == groups.end()) throw ErrUserError(concat("There is no group named ", name));
  return found->second;
}

// Called for its throw: a name that some generation lacks must fail before the first mark, not
// halfway.
void requireGroup(const GroupLineage& trackers, std::string_view name) {
  trackers.forEachTracker([&](const CGroupTracker& tracker) { tracker.get_group(name); });
}

bool allAgree(const CSkeletonSelectableList& objects, std::string_view name, bool member) {
  return std::ranges::all_of(objects,
                             [&](auto* each) { return each->is_in_group(name) == member; });
}

void setMember(CSkeletonSelectable& object, std::string_view name, bool member,
               const GroupLineage& trackers) {
  requireGroup(trackers, name);
  // Adding A, one of a parent's two children A and B, leaves the parent out until B is in as well.
  // Removing A then leaves the parent in until B goes too. This works because the Lineage marks an
  // object before it asks about its relatives.
  const auto follows = [&](const CSkeletonSelectable& relative, SkeletonMapDir direction) {
    if (!member && direction == MAP_DOWN) return true;
    return allAgree(relative.getRelatives(otherMapDir(direction)), name, member);
  };
  trackers.spread(object, follows, [&](CGroupTracker& tracker, CSkeletonSelectable& reached) {
    tracker.mark(name, reached, member);
  });
}

void addGroupsDown(const auto& objects, CGroupTrackerVector list) {
  const GroupLineage trackers(list);

  // Collected first and applied afterwards, so that a missing group throws before an object has
  // changed.
  std::vector<std::pair<CSkeletonSelectable*, std::string>> inherited;
  for (CSkeletonSelectable* object : objects) {
    const CSkeletonSelectableList& parents = object->getParents();
    // Without parents, allAgree() would hold for every name, and front() would have no element to
    // return.
    if (parents.empty()) continue;
    // A group that all parents share is among the first one's, so its names suffice.
    for (const std::string& name : parents.front()->groupNames()) {
      if (!allAgree(parents, name, true)) continue;
      requireGroup(trackers, name);
      inherited.emplace_back(object, name);
    }
  }
  for (const auto& [object, name] : inherited) setMember(*object, name, true, trackers);
}

}  // namespace

CGroupTracker::CGroupTracker(const CSkeletonBase& skeleton)
    : CGroupTrackerBase(skeleton.microstructureHold()) {}

const TrackedSet& CGroupTracker::get_group(std::string_view name) const {
  return findGroup(groups_, name);
}

TrackedSet& CGroupTracker::group(std::string_view name) { return findGroup(groups_, name); }

void CGroupTracker::clear_group(const std::string& name) {
  TrackedSet& members = group(name);
  for (CSkeletonSelectable* member : members) member->remove_group_from_local(name);
  members.clear();
}

void CGroupTracker::remove_group(const std::string& name) {
  // Erasing the set alone would leave its name in the objects' lists.
  clear_group(name);
  groups_.erase(name);
}

void CGroupTracker::mark(std::string_view name, CSkeletonSelectable& object, bool member) {
  group(name).setMember(object, member);
  member ? object.add_group_to_local(name) : object.remove_group_from_local(name);
}

void CGroupTracker::rename_group(const std::string& oldName, const std::string& newName) {
  // Otherwise the first erase below would destroy the set that is being renamed.
  if (oldName == newName) return;
  const TrackedSet& members = group(oldName);
  groups_.erase(newName);
  // The copy enters itself in its members' lists of holders; erasing the old set takes that one
  // out.
  groups_.emplace(newName, members);
  groups_.erase(oldName);
}

std::ostream& operator<<(std::ostream& os, const CGroupTracker& tracker) {
  os << "CGroupTracker(" << &tracker << "; ";
  for (const auto& [name, members] : tracker.groups_) {
    os << name << " [";
    for (const CSkeletonSelectable* member : members) os << *member << ' ';
    os << ']';
  }
  return os << ')';
}

// Throws ErrProgrammingError if either list is empty.
void add_to_group(CSkeletonSelectable& object, const std::string& name,
                  CGroupTrackerVector children, CGroupTrackerVector parents) {
  setMember(object, name, true, {children, parents});
}

void remove_from_group(CSkeletonSelectable& object, const std::string& name,
                       CGroupTrackerVector children, CGroupTrackerVector parents) {
  setMember(object, name, false, {children, parents});
}

void nodesAddGroupsDown(const CSkeletonBase& skeleton, CGroupTrackerVector trackers) {
  addGroupsDown(skeleton.nodes(), trackers);
}

void segmentsAddGroupsDown(const CSkeletonBase& skeleton, CGroupTrackerVector trackers) {
  addGroupsDown(skeleton.segments(), trackers);
}

void facesAddGroupsDown(const CSkeletonBase& skeleton, CGroupTrackerVector trackers) {
  addGroupsDown(skeleton.faces(), trackers);
}

void elementsAddGroupsDown(const CSkeletonBase& skeleton, CGroupTrackerVector trackers) {
  addGroupsDown(skeleton.elements(), trackers);
}

}  // namespace zem
