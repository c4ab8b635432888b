// How a change of a selection or a group spreads to earlier and later skeletons.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "common/runtime/zemerror.h"
#include "engine/skeleton/cskeletonselectable.h"

namespace zem {

/// The list itself. Throws ErrProgrammingError if it is empty.
template <class Tracker>
std::span<Tracker* const> requireTrackers(std::span<Tracker* const> trackers) {
  if (trackers.empty()) throw ErrProgrammingError("A list of trackers must not be empty");
  return trackers;
}

/// One tracker for each generation of objects: a skeleton's own, and those after and before it.
/// Deputies share their sheriffs' objects, so their trackers are left out.
template <class Tracker>
class Lineage {
public:
  /// The list begins with the skeleton's own tracker, and goes on with those of the skeletons that
  /// were made from it, nearest first.
  template <class Base>
  explicit Lineage(std::span<Base* const> children)
      : own_(requireTrackers(children).front()->sheriff()) {
    extend(MAP_DOWN, children);
  }
  /// With a like list for the skeletons that it was made from.
  template <class Base>
  Lineage(std::span<Base* const> children, std::span<Base* const> parents) : Lineage(children) {
    extend(MAP_UP, parents);
  }

  void forEachTracker(const auto& visit) const {
    visit(own_);
    for (const auto& trackers : others_) {
      for (Tracker* tracker : trackers) visit(*tracker);
    }
  }

  /// Calls change(tracker, object) for the object, and then generation by generation for its
  /// relatives, as far as follows(relative, direction) holds for them.
  void spread(CSkeletonSelectable& object, const auto& follows, const auto& change) const {
    change(own_, object);
    for (const SkeletonMapDir direction : {MAP_DOWN, MAP_UP}) {
      carry(object, direction, others_[direction], follows, change);
    }
  }

private:
  void extend(SkeletonMapDir direction, const auto& trackers) {
    for (auto* tracker : requireTrackers(trackers).subspan(1)) {
      Tracker* const sheriff = &tracker->sheriff();
      // Going up from a deputy, the next skeleton is still of its own generation.
      if (sheriff == tracker && sheriff != &own_) others_[direction].push_back(sheriff);
    }
  }

  static void carry(const CSkeletonSelectable& object, SkeletonMapDir direction,
                    std::span<Tracker* const> ahead, const auto& follows, const auto& change) {
    if (ahead.empty()) return;
    for (CSkeletonSelectable* relative : object.getRelatives(direction)) {
      if (!follows(*relative, direction)) continue;
      change(*ahead.front(), *relative);
      carry(*relative, direction, ahead.subspan(1), follows, change);
    }
  }

  Tracker& own_;
  std::array<std::vector<Tracker*>, 2> others_;  // by direction
};

}  // namespace zem
