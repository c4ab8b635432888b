#include "common/runtime/hold.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>

#include <pthread.h>

#include "common/runtime/holdkeys.h"
#include "common/runtime/immortal.h"
#include "common/runtime/zemerror.h"

namespace zem {

namespace {

thread_local ChainId chainOfThread = 0;
thread_local int libraryCalls = 0;  // of Python's, in progress on the thread
thread_local bool waitingForOperation = false;
// An operation's worker started from a callback: Nesting::none, or how the callback was nested.
thread_local int workerOfNested = 0;

/// Whether the calling thread runs a callback of a call of the libraries: inside another call of
/// its own (the one that asks counts itself), for an operation that it waits for, or for an
/// operation that such a callback started on a worker.
bool nestedInCall() { return libraryCalls > 1 || waitingForOperation || workerOfNested != 0; }
/// Whether it does so beside the call, which goes on meanwhile: for an operation that it waits
/// for, whose worker runs, or for an operation that such a callback started.
bool besideCall() { return waitingForOperation || workerOfNested == Nesting::beside; }
std::atomic<ChainId> lastChain = 0;

/// A number of the calling thread's own, which no other thread of the process has had: a child of
/// fork tells by it what the thread that forked kept.
std::uint64_t threadNumber() {
  static std::atomic<std::uint64_t> last = 0;
  thread_local const std::uint64_t mine = ++last;
  return mine;
}

/// What every wait for holds shares: which chain waits for which, and the wake-up of the waits.
}  // namespace

struct HoldRegistry {
  // Kept by each attempt at a call's holds, from its first take to its last or to the giving back
  // of what it took: another attempt that met a hold taken for the moment would see a chain keep
  // it that waits for nothing, and could be refused as waiting for ever.
  std::mutex attempts;
  std::mutex mutex;
  std::condition_variable changed;
  std::map<ChainId, std::vector<ChainId>> waitsFor;
  // Advanced at each give, so that a wait that began after its last look misses none.
  std::atomic<std::uint64_t> generation = 0;
  std::atomic<int> waiting = 0;

  // Every hold that lives, for the handlers of forks.
  std::mutex holdsMutex;
  std::vector<Hold*> holds;

  // The frees of objects dropped while another chain held their hold, kept until nothing does
  // (drop): taken under the hold's own lock, after it.
  struct KeptDrop {
    std::uint64_t thread;  // which kept it, for a child of fork
    std::function<void()> free;
  };
  std::mutex droppedMutex;
  std::map<Hold*, std::vector<KeptDrop>> dropped;
  std::atomic<int> keptDrops = 0;
  static void drop(Hold& hold, std::function<void()> free);
  static void runDropped(Hold& hold);

  HoldRegistry() { pthread_atfork(&beforeFork, &afterForkInParent, &afterForkInChild); }

  // A fork takes every lock here, so that the child finds each whole: none is taken while another
  // of them is kept, but for the holds' own under holdsMutex, here alone.
  static void beforeFork();
  static void afterForkInParent();
  static void afterForkInChild();
};

namespace {

Immortal<HoldRegistry> registry;  // made as the library loads: a fork may come at any time after
HoldRegistry& waits() { return *registry; }

bool reaches(const std::map<ChainId, std::vector<ChainId>>& graph, std::span<const ChainId> from,
             ChainId target) {
  std::vector<ChainId> todo(from.begin(), from.end()), seen;
  while (!todo.empty()) {
    const ChainId chain = todo.back();
    todo.pop_back();
    if (chain == target) return true;
    if (std::ranges::find(seen, chain) != seen.end()) continue;
    seen.push_back(chain);
    if (const auto found = graph.find(chain); found != graph.end()) {
      todo.insert(todo.end(), found->second.begin(), found->second.end());
    }
  }
  return false;
}

[[noreturn]] void throwBusyInUse() {
  throw ErrUserError(
      "The microstructure is busy: the operation that uses it is running, and this one was "
      "started from it");
}

[[noreturn]] void throwBusyWaiting() {
  throw ErrUserError(
      "The microstructure is busy: the operation that holds it waits for what this one holds");
}

}  // namespace

void HoldRegistry::beforeFork() {
  HoldRegistry& self = waits();
  self.attempts.lock();
  self.holdsMutex.lock();
  self.mutex.lock();
  for (Hold* hold : self.holds) hold->mutex_.lock();
  self.droppedMutex.lock();
}

void HoldRegistry::afterForkInParent() {
  HoldRegistry& self = waits();
  self.droppedMutex.unlock();
  for (Hold* hold : self.holds) hold->mutex_.unlock();
  self.mutex.unlock();
  self.holdsMutex.unlock();
  self.attempts.unlock();
}

void HoldRegistry::afterForkInChild() {
  HoldRegistry& self = waits();
  const ChainId mine = chainOfThread;
  // What the parent's other threads kept is nobody's here, and may be half changed: it stays,
  // unfreed.
  const std::uint64_t forker = threadNumber();
  for (auto& [hold, kept] : self.dropped) {
    std::erase_if(kept, [forker](const KeptDrop& each) { return each.thread != forker; });
  }
  std::erase_if(self.dropped, [](const auto& each) { return each.second.empty(); });
  int keptDrops = 0;
  for (const auto& [hold, kept] : self.dropped) keptDrops += static_cast<int>(kept.size());
  self.keptDrops = keptDrops;
  self.droppedMutex.unlock();
  for (Hold* hold : self.holds) {
    hold->afterForkLocked(mine);
    hold->mutex_.unlock();
  }
  self.waitsFor.clear();
  self.waiting = 0;
  std::construct_at(&self.changed);
  self.mutex.unlock();
  self.holdsMutex.unlock();
  self.attempts.unlock();
}

ChainId currentChain() { return chainOfThread; }

LibraryCall::LibraryCall() { ++libraryCalls; }
LibraryCall::~LibraryCall() { --libraryCalls; }

bool setWaitingForOperation(bool waiting) { return std::exchange(waitingForOperation, waiting); }
int callerNesting() {
  if (besideCall()) return Nesting::beside;
  return nestedInCall() ? Nesting::inCallback : Nesting::none;
}
int setWorkerOfNested(int nesting) { return std::exchange(workerOfNested, nesting); }
void setCurrentChain(ChainId chain) { chainOfThread = chain; }
ChainId newChain() { return ++lastChain; }

Hold::Hold() {
  HoldRegistry& all = waits();
  const std::lock_guard key(all.holdsMutex);
  all.holds.push_back(this);
}

Hold::~Hold() {
  HoldRegistry& all = waits();
  {
    // Whatever it kept keeps it, and so is gone too.
    const std::lock_guard kept(all.droppedMutex);
    if (const auto found = all.dropped.find(this); found != all.dropped.end()) {
      all.keptDrops -= static_cast<int>(found->second.size());
      all.dropped.erase(found);
    }
  }
  const std::lock_guard key(all.holdsMutex);
  std::erase(all.holds, this);
}

Hold::Taken Hold::tryTake(ChainId chain, bool whole, unsigned parts, std::vector<ChainId>& blockers,
                          bool queue, bool forCaches) {
  const std::lock_guard key(mutex_);
  return tryTakeLocked(chain, whole, parts, blockers, queue, forCaches);
}

Hold::Taken Hold::tryTakeForCall(ChainId chain, const HoldRequest& request,
                                 std::vector<ChainId>& blockers, bool queue, bool& marked) {
  const std::lock_guard key(mutex_);
  const Taken taken =
      tryTakeLocked(chain, request.whole, request.parts, blockers, queue, request.forCaches);
  marked = false;
  if (taken == Taken::nothing) return taken;
  ++callsInFlight_;
  if (request.reads != 0 && chain != 0 &&
      std::ranges::find(marks_, chain, &Mark::chain) == marks_.end()) {
    marks_.push_back({chain, request.reads});
    marked = true;
  }
  return taken;
}

void Hold::endCall(ChainId chain, bool marked, std::vector<std::function<void()>>& frees) {
  const std::lock_guard key(mutex_);
  --callsInFlight_;
  if (marked) endMarkLocked(chain, frees);
}

Hold::Taken Hold::tryTakeLocked(ChainId chain, bool whole, unsigned parts,
                                std::vector<ChainId>& blockers, bool queue, bool forCaches) {
  // Caches filled while the step that uses them waits for the callback that asks are whole again
  // before the step reads them; beside the running step, they would change under it.
  const bool busy = whole && (partsUsedBy(chain) & parts) != 0 && (!forCaches || besideCall());
  if (refused_) {
    throw ErrUserError(
        "The microstructure was being changed on another thread when this process was forked "
        "from its parent, and cannot be used in it");
  }
  if (owner_ == chain) {
    // Its own again: whole, whichever it asks for.
    if (busy && nestedInCall()) throwBusyInUse();
    ++ownerCount_;
    return Taken::whole;
  }
  if (owner_ != 0) {
    blockers.push_back(owner_);
    // Where chains take it whole by turns, as draws of one grid source do, the first to wait is
    // the next: one that had given it back could otherwise take it again before the waiter looks.
    if (whole && queue && next_ == 0) next_ = chain;
    return Taken::nothing;
  }
  if (!whole) {
    const auto mine = std::ranges::find(sharers_, chain, &Sharer::chain);
    if (mine != sharers_.end()) {
      ++mine->count;
    } else if (queue && next_ != 0 && next_ != chain) {
      blockers.push_back(next_);
      return Taken::nothing;
    } else {
      sharers_.push_back({chain, 1});
    }
    return Taken::shared;
  }
  if (busy && nestedInCall()) throwBusyInUse();
  // One that shares it already goes first: the chain queued next may be waiting for it to give
  // that back, and each would seem to wait for the other.
  const bool sharing = std::ranges::find(sharers_, chain, &Sharer::chain) != sharers_.end();
  if (queue && next_ != 0 && next_ != chain && !sharing) {
    blockers.push_back(next_);
    return Taken::nothing;
  }
  bool free = true;
  for (const Sharer& each : sharers_) {
    if (each.chain != chain) {
      blockers.push_back(each.chain);
      free = false;
    }
  }
  if (!free) {
    if (queue && next_ == 0) next_ = chain;
    return Taken::nothing;
  }
  // A chain that holds it shared as well keeps that count, and gives it back apart.
  owner_ = chain;
  ownerCount_ = 1;
  if (next_ == chain) next_ = 0;
  return Taken::whole;
}

void Hold::give(ChainId chain, Taken taken) {
  {
    const std::lock_guard key(mutex_);
    if (taken == Taken::whole && owner_ == chain) {
      if (--ownerCount_ == 0) owner_ = 0;
    } else if (taken == Taken::shared) {
      const auto mine = std::ranges::find(sharers_, chain, &Sharer::chain);
      if (mine != sharers_.end() && --mine->count == 0) sharers_.erase(mine);
    }
  }
  holdsChanged();
}

void Hold::forgo(ChainId chain, bool wake) {
  {
    const std::lock_guard key(mutex_);
    if (next_ != chain) return;
    next_ = 0;
  }
  if (wake) holdsChanged();
}

unsigned Hold::partsUsedBy(ChainId chain) const {
  const auto mark = std::ranges::find(marks_, chain, &Mark::chain);
  return mark != marks_.end() ? mark->parts : 0;
}

void Hold::endMarkLocked(ChainId chain, std::vector<std::function<void()>>& frees) {
  const auto mark = std::ranges::find(marks_, chain, &Mark::chain);
  if (mark != marks_.end()) marks_.erase(mark);
  for (auto each = freedAfterStep_.begin(); each != freedAfterStep_.end();) {
    if (each->chain == chain) {
      frees.push_back(std::move(each->free));
      each = freedAfterStep_.erase(each);
    } else {
      ++each;
    }
  }
}

bool Hold::use(ChainId chain, unsigned parts) {
  const std::lock_guard key(mutex_);
  if (chain == 0 || std::ranges::find(marks_, chain, &Mark::chain) != marks_.end()) return false;
  marks_.push_back({chain, parts});
  return true;
}

void Hold::unuse(ChainId chain) {
  std::vector<std::function<void()>> frees;
  {
    const std::lock_guard key(mutex_);
    if (std::ranges::find(marks_, chain, &Mark::chain) == marks_.end()) return;
    endMarkLocked(chain, frees);
  }
  if (frees.empty()) return;
  // The chain holds it whole around its step: this takes it again at once.
  HoldRequest request{this, true, everything};
  const HeldTogether held({&request, 1}, [] {});
  for (const auto& free : frees) free();
}

bool Hold::freeAfterStep(ChainId chain, unsigned parts, std::function<void()>& free) {
  const std::lock_guard key(mutex_);
  if (chain == 0 || (partsUsedBy(chain) & parts) == 0 || !nestedInCall()) return false;
  freedAfterStep_.push_back({chain, std::move(free)});
  return true;
}

void HoldRegistry::drop(Hold& hold, std::function<void()> free) {
  HoldRegistry& all = waits();
  const ChainId chain = currentChain();
  ChainId taker = 0;
  {
    // Under the lock of attempts no hold is kept for the moment only: whoever holds it now gives
    // it back later, and runs what this keeps.
    const auto attempt = attemptHolds();
    const std::lock_guard key(hold.mutex_);
    if (hold.refused_) return;  // what another thread was changing at a fork stays as it is
    const bool othersShare = std::ranges::any_of(
        hold.sharers_, [chain](const Hold::Sharer& each) { return each.chain != chain; });
    if (chain != 0 && hold.owner_ == chain) {
      taker = chain;
    } else if (hold.owner_ == 0 && !othersShare) {
      // A chain that waits for nothing, so that no wait meets it in a cycle.
      taker = newChain();
      hold.owner_ = taker;
    } else {
      const std::lock_guard kept(all.droppedMutex);
      all.dropped[&hold].push_back({threadNumber(), std::move(free)});
      ++all.keptDrops;
      return;
    }
    ++hold.ownerCount_;
    ++hold.callsInFlight_;
  }
  free();
  {
    const std::lock_guard key(hold.mutex_);
    --hold.callsInFlight_;
  }
  hold.give(taker, Hold::Taken::whole);
  runDropped(hold);
}

void HoldRegistry::runDropped(Hold& hold) {
  HoldRegistry& all = waits();
  // Counted under the hold's lock before the holder's give, which comes before this look.
  if (all.keptDrops.load() == 0) return;
  // A free can drop the last object that keeps it.
  const HoldRef keep = hold.weak_from_this().lock();
  // The frees may drop more, which this runs in turn.
  for (;;) {
    std::vector<KeptDrop> frees;
    ChainId taker = 0;
    {
      const auto attempt = attemptHolds();
      const std::lock_guard key(hold.mutex_);
      if (hold.refused_ || hold.owner_ != 0 || !hold.sharers_.empty()) return;
      {
        const std::lock_guard kept(all.droppedMutex);
        const auto found = all.dropped.find(&hold);
        if (found == all.dropped.end()) return;
        frees.swap(found->second);
        all.dropped.erase(found);
        all.keptDrops -= static_cast<int>(frees.size());
      }
      taker = newChain();
      hold.owner_ = taker;
      hold.ownerCount_ = 1;
      ++hold.callsInFlight_;
    }
    for (KeptDrop& each : frees) each.free();
    {
      const std::lock_guard key(hold.mutex_);
      --hold.callsInFlight_;
    }
    hold.give(taker, Hold::Taken::whole);
  }
}

void dropHeld(const HoldRef& hold, std::function<void()> free) {
  if (hold) {
    HoldRegistry::drop(*hold, std::move(free));
  } else {
    free();
  }
}

void runDropped(Hold& hold) { HoldRegistry::runDropped(hold); }

bool Hold::heldBy(ChainId chain) {
  const std::lock_guard key(mutex_);
  return owner_ == chain || std::ranges::find(sharers_, chain, &Sharer::chain) != sharers_.end();
}

void requireHeld(std::span<const HoldRef> holds) {
  const ChainId chain = currentChain();
  for (const HoldRef& hold : holds) {
    if (hold && (chain == 0 || !hold->heldBy(chain))) throw HoldsMoved();
  }
}

void Hold::afterForkLocked(ChainId mine) {
  if (owner_ != 0 && owner_ != mine) {
    // The thread that held it whole, in a call of the libraries, may have left it half changed,
    // and nobody finishes that; between its calls, what it holds is whole.
    refused_ = refused_ || callsInFlight_ > 0;
    owner_ = 0;
    ownerCount_ = 0;
  }
  sharers_.erase(std::remove_if(sharers_.begin(), sharers_.end(),
                                [mine](const Sharer& each) { return each.chain != mine; }),
                 sharers_.end());
  marks_.erase(std::remove_if(marks_.begin(), marks_.end(),
                              [mine](const Mark& mark) { return mark.chain != mine; }),
               marks_.end());
  std::erase_if(freedAfterStep_, [mine](const Dropped& each) { return each.chain != mine; });
  next_ = 0;
  callsInFlight_ = 0;
}

HoldRef liveHold(long address) {
  HoldRegistry& all = waits();
  const std::lock_guard key(all.holdsMutex);
  const auto found = std::ranges::find_if(all.holds, [address](const Hold* hold) {
    return static_cast<long>(reinterpret_cast<std::uintptr_t>(hold)) == address;
  });
  // One that is being destroyed has no owner left.
  return found != all.holds.end() ? (*found)->weak_from_this().lock() : nullptr;
}

std::unique_lock<std::mutex> attemptHolds() { return std::unique_lock(waits().attempts); }

bool waitsOn(std::span<const ChainId> blockers, ChainId chain) {
  HoldRegistry& all = waits();
  const std::lock_guard key(all.mutex);
  return reaches(all.waitsFor, blockers, chain);
}

void setWaits(ChainId chain, std::span<const ChainId> blockers) {
  HoldRegistry& all = waits();
  const std::lock_guard key(all.mutex);
  if (blockers.empty()) {
    all.waitsFor.erase(chain);
  } else {
    all.waitsFor[chain].assign(blockers.begin(), blockers.end());
  }
}

void holdsChanged() {
  HoldRegistry& all = waits();
  all.generation.fetch_add(1);
  if (all.waiting.load() > 0) {
    const std::lock_guard key(all.mutex);
    all.changed.notify_all();
  }
}

void waitForHolds(double seconds) {
  // A wait is one look of a poll, which checks for stops in between.
  if (!(seconds > 0)) return;
  seconds = std::min(seconds, 1.0);
  HoldRegistry& all = waits();
  const std::uint64_t seen = all.generation.load();
  ++all.waiting;
  {
    std::unique_lock key(all.mutex);
    all.changed.wait_for(key, std::chrono::duration<double>(seconds),
                         [&] { return all.generation.load() != seen; });
  }
  --all.waiting;
}

HeldTogether::HeldTogether(std::span<HoldRequest> requests, Pause pause)
    : chain_(currentChain()), ownChain_(chain_ == 0 && !requests.empty()) {
  if (requests.empty()) return;
  if (ownChain_) {
    chain_ = newChain();
    setCurrentChain(chain_);
  }
  // In one order, each once, whole where any asks for it whole.
  std::ranges::sort(requests, {}, &HoldRequest::hold);
  std::size_t kept = 0;
  for (const HoldRequest& each : requests) {
    if (kept > 0 && requests[kept - 1].hold == each.hold) {
      HoldRequest& merged = requests[kept - 1];
      // Only for caches where every whole one is.
      merged.forCaches = (!merged.whole || merged.forCaches) && (!each.whole || each.forCaches);
      merged.whole = merged.whole || each.whole;
      merged.parts |= each.parts;
      merged.reads |= each.reads;
    } else {
      requests[kept++] = each;
    }
  }
  requests = requests.first(kept);

  HoldRegistry& all = waits();
  std::vector<ChainId> blockers;
  bool waited = false;
  // A call that holds nothing else waits behind one that waits to take a hold whole: nothing can
  // be waiting for it, so that this makes no cycle of waits.
  const bool queues = ownChain_;
  try {
    for (;;) {
      const std::uint64_t seen = all.generation.load();
      blockers.clear();
      {
        const auto attempt = attemptHolds();
        // Where the last look was the next to take a hold, it looks again first, at once.
        if (queuedOn_) std::exchange(queuedOn_, nullptr)->forgo(chain_, false);
        try {
          for (const HoldRequest& each : requests) {
            bool marked = false;
            const Hold::Taken taken =
                each.hold->tryTakeForCall(chain_, each, blockers, each.whole || queues, marked);
            if (taken == Hold::Taken::nothing) {
              if (each.whole) queuedOn_ = each.hold;
              break;
            }
            taken_.push_back({each.hold, taken, marked, true});
          }
        } catch (...) {
          giveAll();
          throw;
        }
        // Whether it holds them or waits, the chains that it waits for are told under the same
        // lock as its look at the holds: a wait that it ended, or one that it sees as another's,
        // after the look would be out of date, and a chain that took what it waited for could seem
        // to wait still for one that waits for it.
        if (taken_.size() == requests.size()) {
          if (waited) setWaits(chain_, {});
          waited = false;
          break;
        }
        giveAll();
        const std::lock_guard key(all.mutex);
        if (reaches(all.waitsFor, blockers, chain_)) throwBusyWaiting();
        all.waitsFor[chain_] = blockers;
        waited = true;
      }
      {
        std::unique_lock key(all.mutex);
        ++all.waiting;
        all.changed.wait_for(key, std::chrono::milliseconds(50),
                             [&] { return all.generation.load() != seen; });
        --all.waiting;
      }
      pause();
    }
  } catch (...) {
    giveAll();
    if (queuedOn_) queuedOn_->forgo(chain_, true);
    if (waited) setWaits(chain_, {});
    if (ownChain_) setCurrentChain(0);
    throw;
  }
  if (queuedOn_) queuedOn_->forgo(chain_, false);  // it holds it now
}

HeldTogether::~HeldTogether() {
  endMarks();
  runFrees();
  boost::container::small_vector<Hold*, 2> given;
  for (const Taken& each : taken_) given.push_back(each.hold);
  giveAll();
  // What was dropped while they were kept goes once nobody holds them.
  for (Hold* hold : given) runDropped(*hold);
  if (ownChain_) setCurrentChain(0);
}

void HeldTogether::endUse() {
  endMarks();
  runFrees();
}

void HeldTogether::endMarks() {
  std::vector<std::function<void()>> frees;
  for (Taken& each : taken_) {
    if (!std::exchange(each.inCall, false)) continue;
    each.hold->endCall(chain_, std::exchange(each.marked, false), frees);
    for (auto& free : frees) frees_.emplace_back(each.hold, std::move(free));
    frees.clear();
  }
}

void HeldTogether::runFrees() {
  // As any drop: now where nothing else holds it, else by the last chain to give it back.
  while (!frees_.empty()) {
    auto [hold, free] = std::move(frees_.back());
    frees_.pop_back();
    HoldRegistry::drop(*hold, std::move(free));
  }
}

void HeldTogether::giveAll() {
  std::vector<std::function<void()>> frees;
  while (!taken_.empty()) {
    const Taken each = taken_.back();
    taken_.pop_back();
    // Nothing was dropped under a mark that a failed attempt made for the moment.
    if (each.inCall) each.hold->endCall(chain_, each.marked, frees);
    each.hold->give(chain_, each.taken);
  }
}

}  // namespace zem
