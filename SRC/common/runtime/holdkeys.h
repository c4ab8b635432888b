// The microstructures' holds as the application takes them for its operations.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "common/runtime/hold.h"

namespace zem {

/// The hold as a key of the application's records: its address, which no other hold has while
/// it lives. A key of a hold that has gone names none, or, rarely, a later one.
inline long holdKey(const HoldRef& hold) {
  return static_cast<long>(reinterpret_cast<std::uintptr_t>(hold.get()));
}

/// A ticket for tryHolds or useHolds, whose record is made now, before they take anything: what
/// they take is recorded without taking memory, so that memory that runs out on the way back to the
/// caller cannot lose it. The caller gives it back (giveHolds, unuseHolds) whatever happens.
std::uint64_t reserveTicket();
/// Takes the holds at those addresses for the chain, all or none, under the ticket: whole those of
/// `whole`, which change the `parts` of each (Hold::Parts), shared the others. Returns whether it
/// took them; if not, the chains that keep one out are added to `blockers`, and the ticket may be
/// tried again. Throws ErrUserError where the chain may not take one at all.
bool tryHolds(std::uint64_t ticket, ChainId chain, const std::vector<long>& whole,
              const std::vector<long>& parts, const std::vector<long>& shared,
              std::vector<ChainId>& blockers);
/// Gives back what the ticket took, and forgets it; nothing for one that took nothing or is
/// unknown.
void giveHolds(std::uint64_t ticket);
/// A call from Python into the libraries runs on the calling thread for the life of the scope: a
/// call that a callback makes meanwhile is nested in it, and may not change what a running step of
/// its chain uses (Hold::use).
class [[nodiscard]] LibraryCall {
public:
  LibraryCall();
  ~LibraryCall();
  LibraryCall(const LibraryCall&) = delete;
  LibraryCall& operator=(const LibraryCall&) = delete;
};

/// Says whether the calling thread waits for an operation that it runs on a worker, whose
/// callbacks (a watcher's) it then calls: they are nested in the operation. Returns what it said
/// before.
bool setWaitingForOperation(bool waiting);
/// How a call is nested in a call of the libraries of its thread's chain.
namespace Nesting {
enum : int {
  none = 0,
  /// In a callback of it, which it waits for: on its thread, or on a worker of that callback's.
  inCallback = 1,
  /// Beside it, which goes on meanwhile: through the wait for an operation, whose worker runs.
  beside = 2,
};
}  // namespace Nesting
/// How the call that asks is nested: as a callback, through the wait for an operation, or on the
/// worker of an operation that such a callback started.
int callerNesting();
/// Says how the calling thread's calls are nested, as the worker of an operation that a callback
/// started (Nesting::none: as no such worker). Returns what it said before.
int setWorkerOfNested(int nesting);

/// Frees an object that `hold` guards (null: none), whose last reference has gone, without
/// waiting: now, where the calling thread's chain holds it whole, or shares it alone, or nothing
/// holds it, with it taken whole meanwhile; else keeps `free` for the give that leaves the hold to
/// nobody (runDropped). Waiting could deadlock with a holder that waits for this thread, unseen,
/// and refusing would keep the object for ever. In a child of fork, an object that another thread
/// of the parent was changing at the fork, or had kept, is left as it is.
void dropHeld(const HoldRef& hold, std::function<void()> free);
/// Frees, under the hold taken whole, what dropHeld kept, where nothing holds it now; called after
/// each give that may have been the last, with no lock of the holds kept.
void runDropped(Hold& hold);

/// The hold at that address, if one lives there; else null.
HoldRef liveHold(long address);
/// Marks those parts of the holds in use by a step of the chain (Hold::use), under the ticket.
void useHolds(std::uint64_t ticket, ChainId chain, const std::vector<long>& addresses,
              const std::vector<long>& parts);
/// The same as giveHolds, for the marks of useHolds.
void unuseHolds(std::uint64_t ticket);

}  // namespace zem
