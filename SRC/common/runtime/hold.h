// The holds of chains of operations: who has the use of a microstructure and all that is made of
// it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <boost/container/small_vector.hpp>

namespace zem {

/// An operation and those that it runs, on whatever threads: they share its holds. 0 is none.
using ChainId = std::uint64_t;

/// The chain that the calling thread runs for, or 0.
ChainId currentChain();
/// Makes the calling thread run for `chain` (0: for none).
void setCurrentChain(ChainId chain);
/// A chain never given before.
ChainId newChain();

/// Runs the calling thread for `chain` until the scope ends, and then for what it ran for before.
class [[nodiscard]] InChain {
public:
  explicit InChain(ChainId chain) : previous_(currentChain()) { setCurrentChain(chain); }
  ~InChain() { setCurrentChain(previous_); }
  InChain(const InChain&) = delete;
  InChain& operator=(const InChain&) = delete;

private:
  ChainId previous_;
};

struct HoldRequest;

/// The use of a microstructure and of everything made of it (its groups, selections, active areas,
/// skeletons and their deputies, meshes, elements, subproblems): whole, to change them, by one
/// chain at a time, or shared, to read them, by any number of chains while no other holds it
/// whole. A chain takes it again as often as it likes. Each object keeps it by a HoldRef from its
/// making, so that it outlives the object for the length of a call that another thread frees the
/// object in.
///
/// A step of an operation that calls back (a progress, a property) marks what it reads in use, and
/// so does every call that takes it, for its length; a call of the same chain, made from such a
/// callback, that wants it whole to change any of those parts raises ErrUserError that it is busy.
/// Each chain that holds it has its own mark. Taking it uncontended is a few atomic operations.
class Hold : public std::enable_shared_from_this<Hold> {
public:
  Hold();
  ~Hold();
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

  /// How it was taken, for give().
  enum class Taken : unsigned char { nothing, whole, shared };
  /// The parts of what it guards that a call changes, or a step uses: bits.
  enum Parts : unsigned { voxels = 1, skeletons = 2, meshes = 4, everything = 7 };

  /// Takes it for the chain if nothing keeps it out, and says how; else Taken::nothing, with the
  /// chains that keep it out added to `blockers`. Throws ErrUserError where the chain may not take
  /// it at all: a running step of the chain uses any of the `parts` that a `whole` take would
  /// change, or it was being changed when the process was forked.
  ///
  /// With `queue`, a whole take that sharers keep out is the next to have it: a chain that holds
  /// nothing, and asks with `queue` to share it, waits behind, so that a stream of such calls on
  /// another thread cannot keep it shared for ever. forgo() ends that.
  ///
  /// A take `forCaches`, whole only to bring caches up to date, changes nothing that a step sees
  /// while the step waits for the callback that asks, and is refused only where it runs beside the
  /// step.
  Taken tryTake(ChainId chain, bool whole, unsigned parts, std::vector<ChainId>& blockers,
                bool queue = false, bool forCaches = false);
  /// The same for a call of the chain, which runs from now until endCall(), and reads the
  /// request's `reads`: marked in use as use() marks them, unless the chain has a mark already.
  /// `marked` says whether it marked them.
  Taken tryTakeForCall(ChainId chain, const HoldRequest& request, std::vector<ChainId>& blockers,
                       bool queue, bool& marked);
  /// Ends the call; with `marked`, ends its mark too, and moves what was dropped meanwhile
  /// (freeAfterStep) into `frees`, for the caller to free under the hold, whole.
  void endCall(ChainId chain, bool marked, std::vector<std::function<void()>>& frees);
  void give(ChainId chain, Taken taken);
  /// The chain no longer waits to take it whole; with `wake`, those behind it look again.
  void forgo(ChainId chain, bool wake);

  /// Marks those parts in use by the chain's step; false if a step or a call of the chain marked
  /// it before, whose mark stays.
  bool use(ChainId chain, unsigned parts);
  /// Ends the chain's step's mark, and frees what was dropped meanwhile (freeAfterStep), which
  /// the chain holds it for, whole.
  void unuse(ChainId chain);
  /// Keeps `free`, the freeing of an object that it guards, for the end of the running step of the
  /// chain where the calling thread runs a callback of that step and the step uses any of the
  /// `parts` that the freeing changes; then true. Freeing it now would change what the step
  /// reads, and refusing would keep the object for ever: its last reference has gone.
  bool freeAfterStep(ChainId chain, unsigned parts, std::function<void()>& free);

  /// Whether the chain holds it, whole or shared.
  bool heldBy(ChainId chain);

private:
  friend struct HoldRegistry;
  /// In a child of fork, under the lock: what the parent's other threads held is free, and what
  /// they held whole is refused from now on. `mine` is the chain of the thread that forked.
  void afterForkLocked(ChainId mine);

  struct Sharer {
    ChainId chain;
    int count;
  };
  /// What a running step or call of a chain reads, and what was dropped meanwhile.
  struct Mark {
    ChainId chain;
    unsigned parts;
  };
  struct Dropped {
    ChainId chain;
    std::function<void()> free;
  };

  Taken tryTakeLocked(ChainId chain, bool whole, unsigned parts, std::vector<ChainId>& blockers,
                      bool queue, bool forCaches);
  /// Under the lock: the parts that the chain's mark keeps in use, or 0.
  unsigned partsUsedBy(ChainId chain) const;
  /// Under the lock: ends the chain's mark, moving what was dropped under it into `frees`.
  void endMarkLocked(ChainId chain, std::vector<std::function<void()>>& frees);

  std::mutex mutex_;
  ChainId owner_ = 0;
  int ownerCount_ = 0;
  ChainId next_ = 0;  // a chain that waits to take it whole while others share it
  boost::container::small_vector<Sharer, 2> sharers_;
  boost::container::small_vector<Mark, 1> marks_;
  int callsInFlight_ = 0;
  bool refused_ = false;
  std::vector<Dropped> freedAfterStep_;
};

using HoldRef = std::shared_ptr<Hold>;
/// The holds of what a call of an object reads through it, such as what a canvas draws.
using HoldRefs = boost::container::small_vector<HoldRef, 4>;

/// Thrown by a call that finds, once its holds are taken, that what it reads through has changed
/// to objects that it does not hold: the binding frame gives the call's holds back, and takes them
/// again from the objects as they are now.
struct HoldsMoved {};

/// Thrown by a call that cannot go on until another chain has done what it needs the holds of this
/// call for, such as a restore of other values that waits for their readers, whose release takes
/// the mesh's hold: the binding frame gives the call's holds back, waits until a hold is given
/// back, and runs the call again.
struct WaitsForOthers {};

/// Throws HoldsMoved unless the calling thread's chain holds each of them; null stands for none.
void requireHeld(std::span<const HoldRef> holds);

/// One hold that a call asks for.
struct HoldRequest {
  Hold* hold;
  bool whole;
  unsigned parts = Hold::everything;  ///< what it changes, where it is whole
  bool forCaches = false;             ///< whole only to bring caches up to date (Hold::tryTake)
  unsigned reads = 0;  ///< what it reads, in use while the holds are kept (none: no mark)
};

/// Holds taken all at once for the calling thread's chain, and given back when it goes. It waits
/// for none while it keeps another, so that holds taken this way never deadlock each other.
class [[nodiscard]] HeldTogether {
public:
  /// What a wait does between its looks, about every 50 ms: it may throw, to give up.
  using Pause = void (*)();

  /// Takes them, waiting as long as another chain keeps one; `pause` runs between the looks.
  /// Where that chain waits, itself or through others, for this one, throws ErrUserError that the
  /// objects are busy instead. A thread that runs for no chain runs for a new one meanwhile.
  /// What each request reads is in use by the chain until endUse() (Hold::tryTakeForCall), where
  /// the chain has no mark of that hold already.
  HeldTogether(std::span<HoldRequest> requests, Pause pause);
  /// Ends the use, if endUse() did not, and gives them back. What was dropped during the use is
  /// freed then, each under its hold taken whole, and lost only where that cannot be had.
  ~HeldTogether();
  HeldTogether(const HeldTogether&) = delete;
  HeldTogether& operator=(const HeldTogether&) = delete;

  /// Ends the marks of use, and frees what callbacks dropped meanwhile (Hold::freeAfterStep), each
  /// under its hold, which is still kept; `pause` runs between the looks of a wait for a hold
  /// kept shared by another chain. Throws what such a wait throws, and leaves those frees to the
  /// destructor.
  void endUse();

private:
  struct Taken {
    Hold* hold;
    Hold::Taken taken;
    bool marked;
    bool inCall;  // until endCall
  };

  void giveAll();
  /// Ends the marks and moves what was dropped under them into frees_.
  void endMarks();
  /// Frees what was dropped under the marks, as a drop does (dropHeld), which never waits.
  void runFrees();

  ChainId chain_;
  bool ownChain_;
  boost::container::small_vector<Taken, 2> taken_;
  std::vector<std::pair<Hold*, std::function<void()>>> frees_;
  Hold* queuedOn_ = nullptr;  // where this wait is the next to take a hold whole
};

/// Kept while a chain takes a call's holds one after another, up to the last or to the giving back
/// of those it took when one is kept out, so that no other attempt finds a chain that keeps a hold
/// for the moment and waits for nothing.
[[nodiscard]] std::unique_lock<std::mutex> attemptHolds();

/// For holds that an operation of the application takes: whether any of `blockers` waits, itself
/// or through others, for `chain`; and what `chain` waits for (none: nothing).
bool waitsOn(std::span<const ChainId> blockers, ChainId chain);
void setWaits(ChainId chain, std::span<const ChainId> blockers);
/// Wakes every wait for holds: something was given back.
void holdsChanged();
/// Waits until a hold is given back, or `seconds` pass, at most one: a wait is one look of a poll.
void waitForHolds(double seconds);

}  // namespace zem
