// The repair of illegal elements by smoothing their nodes.
#pragma once

#include <span>
#include <vector>

#include "engine/modifiers/cskeletonmodifier.h"
#include "engine/skeleton/cdeputyskeleton.h"

namespace zem {

/// Moves each node of an illegal element to the constrained average of its neighbours, and keeps
/// the move only if fewer of the node's elements are illegal afterwards. Whole passes repeat until
/// none is illegal, at most 222 of them.
class FixIllegal final : public CSkeletonModifier {
public:
  /// A set of one skeleton's elements, kept as a flag for each index: a test for membership reads
  /// no memory of the element but its index.
  class Guilty {
  public:
    Guilty(const CSkeletonBase& skeleton, std::span<CSkeletonElement* const> elements)
        : flags_(skeleton.nelements()) {
      for (const CSkeletonElement* element : elements) insert(*element);
    }
    bool contains(const CSkeletonElement& element) const { return flags_[element.getIndex()]; }
    void insert(const CSkeletonElement& element) { set(element, true); }
    void erase(const CSkeletonElement& element) { set(element, false); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

  private:
    void set(const CSkeletonElement& element, bool flag) {
      if (flags_[element.getIndex()] == flag) return;
      flags_[element.getIndex()] = flag;
      if (flag) {
        ++size_;
      } else {
        --size_;
      }
    }

    std::vector<bool> flags_;
    std::size_t size_ = 0;
  };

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
