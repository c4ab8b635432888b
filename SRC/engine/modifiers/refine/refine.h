// Refinement: a new, finer skeleton in which each element of the old one is divided by the rule
// for its marked edges.
//
//   CheckAllElements targets;
//   Unconditionally criterion;
//   Refine refine(&targets, &criterion, 0.5);
//   SkeletonOwner<CSkeleton> finer = refine.refine(*skeleton);
//
// Each marked segment gets one new node, which all elements round it share. Where a rule knows
// several divisions it takes the one with the lowest mean energy, the earlier of equals, among
// those that agree with the face diagonals that the neighbours already made. The new objects are
// children of the old ones that they lie in; the old skeleton gains only those links.
#pragma once

#include <array>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/modifiers/cskeletonmodifier.h"
#include "engine/modifiers/refine/refinementrules.h"
#include "engine/modifiers/refine/refinementtargets.h"
#include "engine/skeleton/cskeleton2.h"

namespace zem {

/// While it is on, as it is at first, elements whose marked edges may leave their rule no
/// division without a node inside are refined before all others.
void avoidDeadLocks(bool on);
/// Kept for the application, which calls them; they do nothing.
void clearRuleUsage();
void printRuleUsage();

/// An old element, its marked edges, bit e for edge e, and their new nodes.
struct MarkedElement {
  CSkeletonElement* element;
  unsigned edges = 0;
  std::array<CSkeletonNode*, 6> edgeNodes{};
};

class Refine : public CSkeletonModifier {
public:
  /// Neither is owned. The targets are marked afresh by each application, which throws
  /// ErrProgrammingError if either has been freed.
  Refine(RefinementTargets* targets, RefinementCriterion* criterion, double alpha);

  /// A new CSkeleton, which the caller owns.
  CSkeletonBase* apply(CSkeletonBase* skeleton) override { return refine(*skeleton).release(); }
  /// The family of `skeleton` keeps its active member. If the progress is stopped, the new
  /// skeleton holds only the elements refined so far. If anything throws, there is none.
  SkeletonOwner<CSkeleton> refine(CSkeletonBase& skeleton);
  /// Forgets the new edge nodes of the last application.
  void cleanUp() override { edgeNodes_.clear(); }

protected:
  /// The old elements with their marked edges and the new nodes on them, in the order in which
  /// they are refined: shuffled, after the deadlockable ones if deadlockableFirst(). A marked
  /// edge that getNewEdgeNodes() gives no node is left out.
  virtual std::vector<MarkedElement> getElementSignatures(const CSkeletonBase& old,
                                                          CSkeleton& fresh);
  /// Whether the elements that may need a node inside go first. Refinement asks avoidDeadLocks.
  virtual bool deadlockableFirst() const;
  /// The new node that divides the old segment, made on the first call; null for none. Each
  /// segment is divided once, so there is never more than one.
  virtual CSkeletonNode* getNewEdgeNodes(const CSkeletonNode& a, const CSkeletonNode& b,
                                         CSkeleton& fresh);

  /// The segment's node in the cache, or the one that `make` gives, which may be null.
  CSkeletonNode* cachedEdgeNode(const CSkeletonNode& a, const CSkeletonNode& b, const auto& make) {
    const auto [entry, made] = edgeNodes_.try_emplace(SegmentKey(a, b), nullptr);
    if (made) entry->second = make();
    return entry->second;
  }

private:
  class ElementRefiner;
  class Measured;

  void refineInto(const CSkeletonBase& old, CSkeleton& fresh);

  WeakRef<RefinementTargets> targets_;
  WeakRef<const RefinementCriterion> criterion_;
  double alpha_;
  std::unordered_map<SegmentKey, CSkeletonNode*, SegmentKeyHash> edgeNodes_;
};

/// Refinement whose new nodes lie where the voxel category changes along a marked segment: only
/// where it changes once, and farther than `minDistance` largest voxel sizes from both ends. A
/// marked segment without such a point is not divided. The deadlockable elements always go first.
class SnapRefine : public Refine {
public:
  SnapRefine(RefinementTargets* targets, RefinementCriterion* criterion, double minDistance,
             double alpha)
      : Refine(targets, criterion, alpha), minDistance(minDistance) {}

  const double minDistance;

protected:
  std::vector<MarkedElement> getElementSignatures(const CSkeletonBase& old,
                                                  CSkeleton& fresh) override;
  bool deadlockableFirst() const override { return true; }
  CSkeletonNode* getNewEdgeNodes(const CSkeletonNode& a, const CSkeletonNode& b,
                                 CSkeleton& fresh) override;

private:
  /// In physical units, squared.
  double minDistance2_ = 0;
};

}  // namespace zem
