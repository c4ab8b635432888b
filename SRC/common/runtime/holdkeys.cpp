#include "common/runtime/holdkeys.h"

#include <map>
#include <mutex>

#include "common/runtime/immortal.h"
#include "common/runtime/zemerror.h"

namespace zem {

namespace {

/// What a ticket took or marked.
struct Ticket {
  ChainId chain = 0;
  std::vector<std::pair<HoldRef, Hold::Taken>> taken;
  std::vector<HoldRef> used;
};

struct Tickets {
  std::mutex mutex;
  std::uint64_t last = 0;
  std::map<std::uint64_t, Ticket> all;
};

Immortal<Tickets> tickets;

/// The ticket's record, taken out of the table; empty for an unknown one.
Ticket takenOut(std::uint64_t ticket) {
  const std::lock_guard key(tickets->mutex);
  const auto found = tickets->all.find(ticket);
  if (found == tickets->all.end()) return {};
  Ticket record = std::move(found->second);
  tickets->all.erase(found);
  return record;
}

/// Moves what was taken into the ticket's record, which exists: no memory is taken.
template <class What>
void record(std::uint64_t ticket, ChainId chain, What& what, What Ticket::*member) {
  const std::lock_guard key(tickets->mutex);
  Ticket& entry = tickets->all.find(ticket)->second;
  entry.chain = chain;
  entry.*member = std::move(what);
}

bool reserved(std::uint64_t ticket) {
  const std::lock_guard key(tickets->mutex);
  return tickets->all.contains(ticket);
}

}  // namespace

std::uint64_t reserveTicket() {
  const std::lock_guard key(tickets->mutex);
  const std::uint64_t ticket = tickets->last + 1;
  tickets->all.try_emplace(ticket);
  tickets->last = ticket;
  return ticket;
}

bool tryHolds(std::uint64_t ticket, ChainId chain, const std::vector<long>& whole,
              const std::vector<long>& parts, const std::vector<long>& shared,
              std::vector<ChainId>& blockers) {
  if (!reserved(ticket)) throw ErrProgrammingError("A ticket for holds must be reserved first");
  std::vector<std::pair<HoldRef, Hold::Taken>> taken;
  taken.reserve(whole.size() + shared.size());  // so that nothing taken is lost to a shortage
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
          return false;
        }
        taken.emplace_back(hold, took);
      }
    }
  } catch (...) {
    giveBack();
    throw;
  }
  record(ticket, chain, taken, &Ticket::taken);
  // It waits for nothing now, and says so before another attempt looks: one that saw it as still
  // waiting for a chain that waits for what it took would be refused as in a cycle of waits.
  setWaits(chain, {});
  return true;
}

void giveHolds(std::uint64_t ticket) {
  const Ticket record = takenOut(ticket);
  for (const auto& [hold, took] : record.taken) hold->give(record.chain, took);
  for (const auto& [hold, took] : record.taken) runDropped(*hold);
}

void useHolds(std::uint64_t ticket, ChainId chain, const std::vector<long>& addresses,
              const std::vector<long>& parts) {
  if (!reserved(ticket)) throw ErrProgrammingError("A ticket for holds must be reserved first");
  std::vector<HoldRef> marked;
  marked.reserve(addresses.size());
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    const HoldRef hold = liveHold(addresses[i]);
    const unsigned used =
        i < parts.size() ? static_cast<unsigned>(parts[i]) : unsigned{Hold::everything};
    if (hold && hold->use(chain, used)) marked.push_back(hold);
  }
  record(ticket, chain, marked, &Ticket::used);
}

void unuseHolds(std::uint64_t ticket) {
  const Ticket record = takenOut(ticket);
  for (const HoldRef& hold : record.used) hold->unuse(record.chain);
}

}  // namespace zem
