// The named groups of a skeleton's nodes, segments, faces or elements.
//
// Each object also lists the names of its groups. Whatever takes the name of a group that a tracker
// lacks throws ErrUserError, and changes nothing.
#pragma once

#include <iosfwd>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "common/runtime/hold.h"
#include "common/runtime/weakref.h"
#include "engine/skeleton/trackedset.h"

namespace zem {

class CGroupTracker;

/// One made for a skeleton keeps the hold of its microstructure, which every call from Python on it
/// takes, as on the skeleton's objects. One made for none holds nothing.
class CGroupTrackerBase : public WeakTarget {
public:
  virtual ~CGroupTrackerBase() = default;

  /// That of the microstructure of the skeleton that it was made for; null for none.
  HoldRef microstructureHold() const { return hold_; }
  static constexpr unsigned holdParts = Hold::skeletons;

  /// The tracker that holds the groups.
  virtual CGroupTracker& sheriff() = 0;
  virtual const TrackedSet& get_group(std::string_view name) const = 0;

protected:
  CGroupTrackerBase() = default;
  explicit CGroupTrackerBase(HoldRef hold) : hold_(std::move(hold)) {}

private:
  HoldRef hold_;  // set at its making, and never changed
};

class CGroupTracker final : public CGroupTrackerBase {
public:
  /// No groups, for no skeleton.
  CGroupTracker() = default;
  /// No groups, for that skeleton or a deputy of it.
  explicit CGroupTracker(const CSkeletonBase& skeleton);

  CGroupTracker& sheriff() override { return *this; }
  const TrackedSet& get_group(std::string_view name) const override;
  int get_group_size(std::string_view name) const { return get_group(name).size(); }

  /// A group that exists stays as it is.
  void add_group(const std::string& name) { groups_.try_emplace(name); }

  // These keep the objects' own lists of names in step.

  void clear_group(const std::string& name);
  void remove_group(const std::string& name);
  void mark(std::string_view name, CSkeletonSelectable& object, bool member);

  // These leave those lists to the caller.

  /// Replaces any group that has the new name.
  void rename_group(const std::string& oldName, const std::string& newName);
  void add(std::string_view name, CSkeletonSelectable& object) { group(name).insert(object); }
  void remove(std::string_view name, CSkeletonSelectable& object) { group(name).erase(object); }

  /// Writes CGroupTracker(address; a [member member ]b []).
  friend std::ostream& operator<<(std::ostream& os, const CGroupTracker& tracker);

private:
  TrackedSet& group(std::string_view name);

  std::map<std::string, TrackedSet, std::less<>> groups_;
};

/// A deputy shares its sheriff's groups. Once they are freed, every use is an ErrProgrammingError.
class CDeputyGroupTracker final : public CGroupTrackerBase {
public:
  /// With the other's hold: a deputy is of its sheriff's microstructure.
  explicit CDeputyGroupTracker(CGroupTrackerBase& other)
      : CGroupTrackerBase(other.microstructureHold()), sheriff_(&other.sheriff()) {}

  CGroupTracker& sheriff() override { return target(); }
  const TrackedSet& get_group(std::string_view name) const override {
    return target().get_group(name);
  }

private:
  CGroupTracker& target() const { return sheriff_.require("sheriff's group tracker"); }

  WeakRef<CGroupTracker> sheriff_;
};

/// One of the two lists that make a Lineage. All its trackers must have the group in question.
using CGroupTrackerVector = std::span<CGroupTrackerBase* const>;

/// A child follows once all its parents are in the group, and a parent once all its children are.
void add_to_group(CSkeletonSelectable& object, const std::string& name,
                  CGroupTrackerVector children, CGroupTrackerVector parents);
/// All its descendants follow, and a parent does once none of its children is left.
void remove_from_group(CSkeletonSelectable& object, const std::string& name,
                       CGroupTrackerVector children, CGroupTrackerVector parents);

// For a new skeleton: each object joins the groups that all its parents are in. The list begins
// with the skeleton's own tracker, and goes on with those of later ones.

void nodesAddGroupsDown(const CSkeletonBase& skeleton, CGroupTrackerVector trackers);
void segmentsAddGroupsDown(const CSkeletonBase& skeleton, CGroupTrackerVector trackers);
void facesAddGroupsDown(const CSkeletonBase& skeleton, CGroupTrackerVector trackers);
void elementsAddGroupsDown(const CSkeletonBase& skeleton, CGroupTrackerVector trackers);

}  // namespace zem
