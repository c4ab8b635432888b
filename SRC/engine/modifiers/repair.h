// The repair of illegal elements by smoothing their nodes.
#pragma once

#include <vector>

#include "engine/modifiers/cskeletonmodifier.h"
#include "engine/skeleton/cdeputyskeleton.h"

namespace zem {

/// Moves each node of an illegal element to the constrained average of its neighbours, and keeps
/// the move only if fewer of the node's elements are illegal afterwards. Whole passes repeat until
/// none is illegal, at most 222 of them.
class FixIllegal final : public CSkeletonModifier {
public:
  using Guilty = UidSet<CSkeletonElement>;

  /// A new deputy of the skeleton, active and cleaned up, with the repairs. The skeleton is left
  /// as it was. If anything throws, the deputy is destroyed and the member of the family that was
  /// active is active again.
  CSkeletonBase* apply(CSkeletonBase* skeleton) override;

  // Of the last apply(); 0 before the first.

  /// The illegal elements at the start.
  int getNGuilty() const { return nguilty_; }
  /// Those that were repaired. Elements that stay illegal after the last pass are not.
  int getNDone() const { return ndone_; }

  /// One pass over `list`, which grows by the elements that a move makes illegal, and which this
  /// pass visits too. `guilty` is always the deputy's illegal elements.
  static void smoothIllegalElements(CDeputySkeleton& deputy, Guilty& guilty,
                                    std::vector<CSkeletonElement*>& list);
  static void smoothTheNode(CDeputySkeleton& deputy, CSkeletonNode& node, Guilty& guilty,
                            std::vector<CSkeletonElement*>& list);

private:
  int nguilty_ = 0, ndone_ = 0;
};

}  // namespace zem
