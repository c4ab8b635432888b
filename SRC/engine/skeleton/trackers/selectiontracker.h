// Which nodes, segments, faces or elements of a skeleton are selected.
#pragma once

#include <memory>
#include <span>
#include <utility>

#include "common/runtime/hold.h"
#include "common/runtime/livecount.h"
#include "common/runtime/weakref.h"
#include "engine/skeleton/trackedset.h"
#include "engine/skeleton/trackers/lineage.h"

namespace zem {

/// A selection or a set of pinned nodes, as a display sees it.
///
/// One made for a skeleton keeps the hold of its microstructure, which every call from Python on it
/// takes, as on the skeleton's objects: shared to read its members, whole to change them or their
/// flags. One made for none holds nothing.
class CAbstractTracker : public WeakTarget {
public:
  virtual ~CAbstractTracker() = default;

  virtual const TrackedSet& get() const = 0;
  bool empty() const { return get().empty(); }
  int size() const { return get().size(); }

  /// That of the microstructure of the skeleton that it was made for; null for none.
  HoldRef microstructureHold() const { return hold_; }
  static constexpr unsigned holdParts = Hold::skeletons;

protected:
  CAbstractTracker() = default;
  explicit CAbstractTracker(HoldRef hold) : hold_(std::move(hold)) {}

private:
  HoldRef hold_;  // set at its making, and never changed
};

class CSelectionTracker;

/// The objects' own flags mirror one tracker's selection at a time.
class CSelectionTrackerBase : public CAbstractTracker, public LiveCounted<CSelectionTrackerBase> {
public:
  using CAbstractTracker::CAbstractTracker;

  /// The tracker that holds the selection.
  virtual CSelectionTracker& sheriff() = 0;

  /// Sets the members' flags.
  void write() const;
  /// Clears the members' flags, and keeps the members.
  void clearskeleton() const;
  /// Clears the members' flags, and lets the members go.
  void clear();
};

class CSelectionTracker final : public CSelectionTrackerBase {
public:
  /// Empty, for no skeleton.
  CSelectionTracker() = default;
  /// Empty, for that skeleton or a deputy of it.
  explicit CSelectionTracker(const CSkeletonBase& skeleton);

  const TrackedSet& get() const override { return members_; }
  CSelectionTracker& sheriff() override { return *this; }

  // None of these touches a flag.

  std::unique_ptr<CSelectionTracker> clone() const;
  void add(CSkeletonSelectable& object) { members_.insert(object); }
  /// Adds every child of every object that is selected in the previous skeleton's tracker.
  void implied_select(const CSelectionTrackerBase& source);

  /// Sets both the object's flag and its membership.
  void mark(CSkeletonSelectable& object, bool selected);

private:
  friend class CSelectionTrackerBase;

  TrackedSet members_;
};

/// A deputy shares its sheriff's selection. Once that is freed, every use is an
/// ErrProgrammingError.
class CDeputySelectionTracker final : public CSelectionTrackerBase {
public:
  /// With the other's hold: a deputy is of its sheriff's microstructure.
  explicit CDeputySelectionTracker(CSelectionTrackerBase& other)
      : CSelectionTrackerBase(other.microstructureHold()), sheriff_(&other.sheriff()) {}

  const TrackedSet& get() const override { return target().get(); }
  CSelectionTracker& sheriff() override { return target(); }

private:
  CSelectionTracker& target() const { return sheriff_.require("sheriff's selection tracker"); }

  WeakRef<CSelectionTracker> sheriff_;
};

/// How many selection trackers exist.
long getTrackerCount();

/// One of the two lists that make a Lineage.
using CSelectionTrackerVector = std::span<CSelectionTrackerBase* const>;

/// Selects or deselects the object. A child follows once all its parents agree, and a parent once
/// all its children do.
void setSelected(CSkeletonSelectable& object, bool selected,
                 const Lineage<CSelectionTracker>& trackers);

inline void select(CSkeletonSelectable& object, CSelectionTrackerVector children,
                   CSelectionTrackerVector parents) {
  setSelected(object, true, {children, parents});
}

inline void deselect(CSkeletonSelectable& object, CSelectionTrackerVector children,
                     CSelectionTrackerVector parents) {
  setSelected(object, false, {children, parents});
}

}  // namespace zem
