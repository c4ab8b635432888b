/*
 * Drops changes that are illegal or suspect, then ranks the rest by energy change; the losers give
 * up their added nodes, and accepting the winner is left to the caller.
 */
#include "engine/modifiers/skelmodcriterion.h"

#include <limits>

#include "engine/modifiers/provisionalchanges.h"

namespace zem {

bool CSkelModCriterion::acceptable(ProvisionalChangesBase& change) const {
  return !change.illegal() && !change.suspect();
}

ProvisionalChangesBase* CSkelModCriterion::getBestChange(
    std::span<ProvisionalChangesBase* const> changes) const {
  if (changes.empty()) return nullptr;
  ProvisionalChangesBase* best = nullptr;
  // Starting from 0 lets no energy rise win; starting from the largest double lets even a rise win
  // when energy is not tested.
  double bestDeltaE = testsEnergy_ ? 0 : std::numeric_limits<double>::max();
  for (ProvisionalChangesBase* change : changes) {
    if (change == nullptr || !acceptable(*change)) continue;
    // Not-a-number compares false, so such a change never wins.
    const double deltaE = change->deltaE(alpha_);
    // Equality admits a change of exactly 0: from 0.5, 0 and 0 the third wins.
    if (bestDeltaE >= deltaE) {
      best = change;
      bestDeltaE = deltaE;
    }
  }
  // With no winner, this strips every non-null change.
  cleanUp(changes, best);
  return best;
}

bool CSkelModCriterion::isChangeGood(ProvisionalChangesBase* change) const {
  if (change == nullptr || !acceptable(*change)) return false;
  return !testsEnergy_ || change->deltaE(alpha_) <= 0;
}

void CSkelModCriterion::cleanUp(std::span<ProvisionalChangesBase* const> changes,
                                const ProvisionalChangesBase* keep) const {
  for (ProvisionalChangesBase* change : changes) {
    if (change != nullptr && change != keep) change->removeAddedNodes();
  }
}

}  // namespace zem
