#include "common/runtime/holdkeys.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "common/runtime/immortal.h"

namespace zem {

namespace {

struct Tickets {
  std::mutex mutex;
  std::uint64_t last = 0;
  std::map<std::uint64_t, std::pair<ChainId, std::vector<std::pair<HoldRef, Hold::Taken>>>> taken;
  std::map<std::uint64_t, std::pair<ChainId, std::vector<HoldRef>>> used;
};

Immortal<Tickets> tickets;

}  // namespace

std::uint64_t tryHolds(ChainId chain, const std::vector<long>& whole,
                       const std::vector<long>& parts, const std::vector<long>& shared,
                       std::vector<ChainId>& blockers) {
  std::vector<std::pair<HoldRef, Hold::Taken>> taken;
  const auto giveBack = [&] {
    while (!taken.empty()) {
      taken.back().first->give(chain, taken.back().second);
      taken.pop_back();
    }
  };
  const auto attempt = attemptHolds();
  try {
    for (const auto* addresses : {&whole, &shared}) {
      for (std::size_t i = 0; i < addresses->size(); ++i) {
        const HoldRef hold = liveHold((*addresses)[i]);
        if (!hold) continue;  // its objects are gone, and nothing can use them
        const bool isWhole = addresses == &whole;
        const unsigned changed = isWhole && i < parts.size() ? static_cast<unsigned>(parts[i])
                                                             : unsigned{Hold::everything};
        const Hold::Taken took = hold->tryTake(chain, isWhole, changed, blockers);
        if (took == Hold::Taken::nothing) {
          giveBack();
          return 0;
        }
        taken.emplace_back(hold, took);
      }
    }
  } catch (...) {
    giveBack();
    throw;
  }
  const std::lock_guard key(tickets->mutex);
  const std::uint64_t ticket = ++tickets->last;
  tickets->taken[ticket] = {chain, std::move(taken)};
  return ticket;
}

void giveHolds(std::uint64_t ticket) {
  std::pair<ChainId, std::vector<std::pair<HoldRef, Hold::Taken>>> taken;
  {
    const std::lock_guard key(tickets->mutex);
    const auto found = tickets->taken.find(ticket);
    if (found == tickets->taken.end()) return;
    taken = std::move(found->second);
    tickets->taken.erase(found);
  }
  for (const auto& [hold, took] : taken.second) hold->give(taken.first, took);
}

std::uint64_t useHolds(ChainId chain, const std::vector<long>& addresses,
                       const std::vector<long>& parts) {
  std::vector<HoldRef> marked;
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    const HoldRef hold = liveHold(addresses[i]);
    const unsigned used =
        i < parts.size() ? static_cast<unsigned>(parts[i]) : unsigned{Hold::everything};
    if (hold && hold->use(chain, used)) marked.push_back(hold);
  }
  const std::lock_guard key(tickets->mutex);
  const std::uint64_t ticket = ++tickets->last;
  tickets->used[ticket] = {chain, std::move(marked)};
  return ticket;
}

void unuseHolds(std::uint64_t ticket) {
  std::pair<ChainId, std::vector<HoldRef>> used;
  {
    const std::lock_guard key(tickets->mutex);
    const auto found = tickets->used.find(ticket);
    if (found == tickets->used.end()) return;
    used = std::move(found->second);
    tickets->used.erase(found);
  }
  for (const HoldRef& hold : used.second) hold->unuse(used.first);
}

}  // namespace zem
