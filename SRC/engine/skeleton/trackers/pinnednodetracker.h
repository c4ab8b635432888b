// Which nodes of a skeleton keep their places.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>

#include "engine/skeleton/cskeletonbase.h"
#include "engine/skeleton/trackers/selectiontracker.h"

namespace zem {

/// The nodes' own flags mirror one tracker's pins at a time. A pin passes only to a node that is at
/// exactly the same place, so a deputy has a set of its own. pinning.h changes the sets.
class CPinnedNodeTracker : public CAbstractTracker, public PythonExportable<CPinnedNodeTracker> {
public:
  /// With the hold of the skeleton's microstructure.
  explicit CPinnedNodeTracker(CSkeletonBase& skeleton)
      : CAbstractTracker(skeleton.microstructureHold()), skeleton_(&skeleton) {}

  /// Throws ErrProgrammingError if it has been freed.
  CSkeletonBase& getSkeleton() const { return skeleton_.require("tracker's skeleton"); }
  Coord3D nodePosition(const CSkeletonNode& node) const {
    return getSkeleton().nodePositionForSkeleton(node);
  }
  /// Whether its skeleton has the nodes of the previous one, and not their children.
  virtual bool sharesNodes() const { return false; }
  const TrackedSet& get() const override { return members_; }

  /// Pins the members.
  void write() const { setFlags(true); }
  /// Unpins the members, and keeps them.
  void clearskeleton() const { setFlags(false); }
  /// Unpins the members, and lets them go.
  void clear();

  // None of these touches a flag.

  virtual std::unique_ptr<CPinnedNodeTracker> clone() const;
  void add(CSkeletonNode& node) { members_.insert(node); }
  void remove(CSkeletonNode& node) { members_.erase(node); }
  /// Takes over those pins of the previous skeleton's tracker that are still in their places.
  virtual void implied_pin(const CPinnedNodeTracker& other);

  /// Its class and address.
  std::string printself() const;
  std::string_view classname() const override { return "CPinnedNodeTracker"; }
  std::string_view modulename() const override { return "radare.SWIG.engine.cskeletonnode2"; }

private:
  void setFlags(bool pinned) const;

  TrackedSet members_;
  WeakRef<CSkeletonBase> skeleton_;
};

class CDeputyPinnedNodeTracker final : public CPinnedNodeTracker {
public:
  using CPinnedNodeTracker::CPinnedNodeTracker;

  bool sharesNodes() const override { return true; }
  std::unique_ptr<CPinnedNodeTracker> clone() const override;
  void implied_pin(const CPinnedNodeTracker& other) override;
  std::string_view classname() const override { return "CDeputyPinnedNodeTracker"; }
};

std::ostream& operator<<(std::ostream& os, const CPinnedNodeTracker& tracker);

}  // namespace zem
