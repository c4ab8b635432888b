/*
 * Repairs illegal elements on a deputy by moving their nodes to the average position of their
 * neighbours, and keeps a move only if it leaves fewer illegal elements around the node. The
 * guilty set holds what is illegal now, while the list, which only grows, is what the passes walk.
 * Passes end when the set is empty or the limit is reached.
 */
#include "engine/modifiers/repair.h"

#include <algorithm>
#include <array>

#include <boost/container/small_vector.hpp>

#include "common/runtime/random.h"
#include "engine/skeleton/adjacency.h"

namespace zem {
namespace {

constexpr int maxPasses = 222;

/// The member of the family that is active now.
CSkeletonBase& activeMember(const CSkeletonBase& skeleton) {
  CSkeleton& sheriff = skeleton.sheriffSkeleton();
  if (CDeputySkeleton* deputy = sheriff.activeDeputy()) return *deputy;
  return sheriff;
}

}  // namespace

CSkeletonBase* FixIllegal::apply(CSkeletonBase* skeleton) {
  // Noted before the deputy is activated, so that a failure can make this member active again.
  CSkeletonBase& wasActive = activeMember(*skeleton);
  SkeletonOwner<CDeputySkeleton> deputy = skeleton->deputyCopy();
  try {
    deputy->activate();
    std::vector<CSkeletonElement*> list = deputy->getIllegalElements();
    Guilty guilty(*deputy, list);
    shuffle(list);
    nguilty_ = static_cast<int>(list.size());
    for (int pass = 0; pass < maxPasses && !guilty.empty(); ++pass) {
      smoothIllegalElements(*deputy, guilty, list);
    }
    ndone_ = nguilty_ - static_cast<int>(guilty.size());
    deputy->cleanUp();
    deputy->backdateIllegalityTimeStamp();
    deputy->getIllegalCount();
  } catch (...) {
    deputy.reset();
    wasActive.activate();
    throw;
  }
  return deputy.release();
}

void FixIllegal::smoothIllegalElements(CDeputySkeleton& deputy, Guilty& guilty,
                                       std::vector<CSkeletonElement*>& list) {
  // By position, since smoothing appends to the list.
  for (std::size_t i = 0; i < list.size(); ++i) {
    // Refers to the element and not to the list's slot, so it stays valid when an append
    // reallocates the list.
    CSkeletonElement& element = *list[i];
    std::array<int, 4> order{0, 1, 2, 3};
    shuffle(order);
    for (const int j : order) smoothTheNode(deputy, element.node(j), guilty, list);
  }
}

void FixIllegal::smoothTheNode(CDeputySkeleton& deputy, CSkeletonNode& node, Guilty& guilty,
                               std::vector<CSkeletonElement*>& list) {
  const auto elements = node.elements();
  const auto before = std::ranges::count_if(elements, [&](auto* e) { return guilty.contains(*e); });
  if (!deputy.moveNodeTo(node, averageConstrainedNbrPosition(node))) return;
  // The legality test is most of a repair's cost: one for each element and move. Most moves are
  // undone, and the test stops as soon as this one must be.
  boost::container::small_vector<bool, 32> illegal(elements.size());
  std::ptrdiff_t after = 0;
  for (std::size_t i = 0; i < elements.size() && after < before; ++i) {
    illegal[i] = elements[i]->illegal();
    after += illegal[i];
  }
  // If 2 were illegal before, the loop stops at the second one found. If none were, it tests
  // nothing, and 0 >= 0 undoes the move.
  if (after >= before) {
    deputy.moveNodeBack(node);
    return;
  }
  // Reached only if the loop above tested every element, so each entry of `illegal` is filled in.
  for (std::size_t i = 0; i < elements.size(); ++i) {
    CSkeletonElement& element = *elements[i];
    if (guilty.contains(element)) {
      if (!illegal[i]) guilty.erase(element);
    } else if (illegal[i]) {
      list.push_back(&element);
      guilty.insert(element);
    }
  }
}

}  // namespace zem
