#include "common/runtime/hold.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "common/runtime/holdkeys.h"
#include "common/runtime/zemerror.h"
#include "support/expecterror.h"

namespace zem {
namespace {

void noPause() {}

/// Runs f() for a chain of its own on another thread, and waits for it.
template <class F>
auto onAnotherChain(ChainId chain, F f) {
  return std::async(std::launch::async, [chain, f] {
    const InChain in(chain);
    return f();
  });
}

TEST(Hold, IsSharedByReadersAndWholeByOneChainThatTakesItAgain) {
  Hold hold;
  const ChainId a = newChain(), b = newChain();
  std::vector<ChainId> blockers;
  EXPECT_EQ(hold.tryTake(a, false, Hold::everything, blockers), Hold::Taken::shared);
  EXPECT_EQ(hold.tryTake(b, false, Hold::everything, blockers), Hold::Taken::shared);
  EXPECT_EQ(hold.tryTake(a, true, Hold::everything, blockers), Hold::Taken::nothing);
  EXPECT_EQ(blockers, std::vector<ChainId>{b});
  hold.give(b, Hold::Taken::shared);
  // Its own shared hold keeps nothing out.
  ASSERT_EQ(hold.tryTake(a, true, Hold::everything, blockers), Hold::Taken::whole);
  EXPECT_EQ(hold.tryTake(a, false, Hold::everything, blockers), Hold::Taken::whole);
  EXPECT_EQ(hold.tryTake(a, true, Hold::everything, blockers), Hold::Taken::whole);
  blockers.clear();
  EXPECT_EQ(hold.tryTake(b, false, Hold::everything, blockers), Hold::Taken::nothing);
  EXPECT_EQ(blockers, std::vector<ChainId>{a});
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(hold.heldBy(a));
    hold.give(a, Hold::Taken::whole);
  }
  hold.give(a, Hold::Taken::shared);
  EXPECT_FALSE(hold.heldBy(a));
  EXPECT_EQ(hold.tryTake(b, true, Hold::everything, blockers), Hold::Taken::whole);
  hold.give(b, Hold::Taken::whole);
}

TEST(Hold, ACallWaitsForAnotherChainAndTakesAllAtOnce) {
  const auto first = std::make_shared<Hold>(), second = std::make_shared<Hold>();
  const ChainId holder = newChain();
  std::vector<ChainId> blockers;
  ASSERT_EQ(first->tryTake(holder, true, Hold::everything, blockers), Hold::Taken::whole);
  std::atomic<bool> took = false;
  auto waiter = onAnotherChain(newChain(), [&] {
    HoldRequest requests[] = {{second.get(), true}, {first.get(), false}};
    const HeldTogether held(requests, noPause);
    took = true;
    return true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(took);
  // The waiter tries again at each give. An attempt of its own never meets the waiter's, which
  // take the second for the moment.
  int kept = 0;
  for (int look = 0; look < 5000; ++look) {
    const auto attempt = attemptHolds();
    if (second->tryTake(holder, true, Hold::everything, blockers) == Hold::Taken::whole) {
      second->give(holder, Hold::Taken::whole);
    } else {
      ++kept;
    }
  }
  EXPECT_EQ(kept, 0);
  first->give(holder, Hold::Taken::whole);
  EXPECT_TRUE(waiter.get());
  EXPECT_TRUE(took);
}

TEST(Hold, AWholeTakeWaitsBehindTheChainQueuedNextUnlessItSharesTheHoldAlready) {
  Hold hold;
  const ChainId holder = newChain(), queued = newChain(), sharer = newChain(), late = newChain();
  std::vector<ChainId> blockers;
  ASSERT_EQ(hold.tryTake(holder, true, Hold::everything, blockers), Hold::Taken::whole);
  // The first to wait for the whole of it is the next to have it.
  EXPECT_EQ(hold.tryTake(queued, true, Hold::everything, blockers, true), Hold::Taken::nothing);
  hold.give(holder, Hold::Taken::whole);
  blockers.clear();
  EXPECT_EQ(hold.tryTake(late, true, Hold::everything, blockers, true), Hold::Taken::nothing);
  EXPECT_EQ(blockers, std::vector<ChainId>{queued});
  ASSERT_EQ(hold.tryTake(queued, true, Hold::everything, blockers, true), Hold::Taken::whole);
  hold.give(queued, Hold::Taken::whole);
  // A sharer that asks for the whole of it goes before the one queued, which waits for it.
  ASSERT_EQ(hold.tryTake(sharer, false, Hold::everything, blockers), Hold::Taken::shared);
  blockers.clear();
  EXPECT_EQ(hold.tryTake(queued, true, Hold::everything, blockers, true), Hold::Taken::nothing);
  EXPECT_EQ(blockers, std::vector<ChainId>{sharer});
  EXPECT_EQ(hold.tryTake(sharer, true, Hold::everything, blockers, true), Hold::Taken::whole);
  hold.give(sharer, Hold::Taken::whole);
  hold.give(sharer, Hold::Taken::shared);
  hold.forgo(queued, false);
}

TEST(Hold, AWaitThatCouldNeverEndIsBusy) {
  // One chain holds the first and waits for the second, which the other holds: the other's call
  // that wants the first would wait for ever.
  const auto first = std::make_shared<Hold>(), second = std::make_shared<Hold>();
  const ChainId one = newChain(), other = newChain();
  std::vector<ChainId> blockers;
  ASSERT_EQ(first->tryTake(one, true, Hold::everything, blockers), Hold::Taken::whole);
  ASSERT_EQ(second->tryTake(other, true, Hold::everything, blockers), Hold::Taken::whole);
  auto waiting = onAnotherChain(one, [&] {
    HoldRequest request{second.get(), true};
    const HeldTogether held({&request, 1}, noPause);
    return true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  auto refused = onAnotherChain(other, [&] {
    HoldRequest request{first.get(), false};
    const auto take = [&] { const HeldTogether held({&request, 1}, noPause); };
    EXPECT_ERROR(take(), ErrUserError,
                 "The microstructure is busy: the operation that holds it waits for what this one "
                 "holds");
    return true;
  });
  EXPECT_TRUE(refused.get());
  second->give(other, Hold::Taken::whole);
  EXPECT_TRUE(waiting.get());
  first->give(one, Hold::Taken::whole);
}

TEST(Hold, AChangeOfWhatARunningStepUsesIsBusyForItsOwnChainAlone) {
  Hold hold;
  const ChainId step = newChain();
  std::vector<ChainId> blockers;
  ASSERT_EQ(hold.tryTake(step, true, Hold::everything, blockers), Hold::Taken::whole);
  ASSERT_TRUE(hold.use(step, Hold::meshes));
  EXPECT_FALSE(hold.use(step, Hold::voxels));  // the outer step's mark stays
  // The step's own calls, one after another, change what they like.
  EXPECT_EQ(hold.tryTake(step, true, Hold::meshes, blockers), Hold::Taken::whole);
  hold.give(step, Hold::Taken::whole);
  const std::string busy =
      "The microstructure is busy: the operation that uses it is running, and this one was "
      "started from it";
  {
    // A call of the step, from which a callback comes with a call of its own.
    const LibraryCall stepsCall, callbacksCall;
    EXPECT_ERROR(hold.tryTake(step, true, Hold::meshes | Hold::skeletons, blockers), ErrUserError,
                 busy);
    for (const auto& [whole, parts] :
         {std::pair{false, unsigned{Hold::meshes}}, std::pair{true, unsigned{Hold::voxels}}}) {
      EXPECT_EQ(hold.tryTake(step, whole, parts, blockers), Hold::Taken::whole);
      hold.give(step, Hold::Taken::whole);
    }
  }
  {
    // A watcher that the thread calls while it waits for the step's worker.
    const LibraryCall watchersCall;
    const bool before = setWaitingForOperation(true);
    EXPECT_ERROR(hold.tryTake(step, true, Hold::meshes, blockers), ErrUserError, busy);
    setWaitingForOperation(before);
  }
  hold.unuse(step);
  hold.give(step, Hold::Taken::whole);
}

TEST(Hold, ACallMarksWhatItReadsForItsChainWhereNoStepOfItDid) {
  auto hold = std::make_shared<Hold>();
  const ChainId call = newChain(), other = newChain();
  const std::string busy =
      "The microstructure is busy: the operation that uses it is running, and this one was "
      "started from it";
  std::vector<ChainId> blockers;
  // Another chain shares it, and marks what its own call reads.
  HoldRequest othersRead{hold.get(), false, Hold::meshes, false, Hold::meshes};
  bool othersMark = false;
  ASSERT_EQ(hold->tryTakeForCall(other, othersRead, blockers, false, othersMark),
            Hold::Taken::shared);
  EXPECT_TRUE(othersMark);
  int freed = 0;
  {
    const InChain in(call);
    const LibraryCall callsCall;
    HoldRequest read{hold.get(), false, Hold::meshes, false, Hold::skeletons | Hold::voxels};
    HeldTogether held({&read, 1}, noPause);
    {
      // A callback of the call, with a call of its own.
      const LibraryCall callbacksCall;
      EXPECT_ERROR(hold->tryTake(call, true, Hold::voxels, blockers), ErrUserError, busy);
      EXPECT_EQ(hold->tryTake(call, false, Hold::voxels, blockers), Hold::Taken::shared);
      hold->give(call, Hold::Taken::shared);
      // What it drops is kept for the end of the call's use.
      std::function<void()> free = [&] { ++freed; };
      EXPECT_TRUE(hold->freeAfterStep(call, Hold::voxels, free));
      std::function<void()> unread = [&] { ++freed; };
      EXPECT_FALSE(hold->freeAfterStep(call, Hold::meshes, unread));
    }
    // The other chain, in no callback, waits for the sharers to change what it marked.
    EXPECT_EQ(hold->tryTake(other, true, Hold::meshes, blockers), Hold::Taken::nothing);
    std::vector<std::function<void()>> frees;
    hold->endCall(other, othersMark, frees);
    hold->give(other, Hold::Taken::shared);
    EXPECT_TRUE(frees.empty());
    // The drop goes as the call's use ends, under the hold whole.
    EXPECT_EQ(freed, 0);
    held.endUse();
    EXPECT_EQ(freed, 1);
  }
  // Nothing is marked now: a callback's change of the chain is its own again.
  const LibraryCall stepsCall, callbacksCall;
  EXPECT_EQ(hold->tryTake(call, true, Hold::everything, blockers), Hold::Taken::whole);
  hold->give(call, Hold::Taken::whole);
}

TEST(Hold, AChildOfForkRefusesWhatAnotherThreadWasChangingAndFreesTheRest) {
  Hold changed, read;
  std::promise<void> taken, release;
  std::thread other([&] {
    std::vector<ChainId> blockers;
    const ChainId chain = newChain();
    // In a call of the libraries at the fork, unlike the other.
    const HoldRequest call{&changed, true, Hold::everything};
    bool marked = false;
    ASSERT_EQ(changed.tryTakeForCall(chain, call, blockers, false, marked), Hold::Taken::whole);
    ASSERT_EQ(read.tryTake(chain, true, Hold::everything, blockers), Hold::Taken::whole);
    taken.set_value();
    release.get_future().wait();
    std::vector<std::function<void()>> frees;
    changed.endCall(chain, marked, frees);
    changed.give(chain, Hold::Taken::whole);
    read.give(chain, Hold::Taken::whole);
  });
  taken.get_future().wait();
  const pid_t child = ::fork();
  if (child == 0) {
    std::vector<ChainId> blockers;
    const ChainId mine = newChain();
    bool refused = false;
    try {
      changed.tryTake(mine, false, Hold::everything, blockers);
    } catch (const ErrUserError&) {
      refused = true;
    }
    const bool free = read.tryTake(mine, true, Hold::everything, blockers) == Hold::Taken::whole;
    ::_exit(refused && free ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  release.set_value();
  other.join();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

/// Holds `hold` whole, or shared, on another thread for a chain of its own, from its making until
/// release().
class HeldElsewhere {
public:
  HeldElsewhere(Hold& hold, bool whole)
      : thread_([this, &hold, whole] {
          HoldRequest request{&hold, whole};
          const HeldTogether held({&request, 1}, noPause);
          taken_.set_value();
          release_.get_future().wait();
        }) {
    taken_.get_future().wait();
  }
  ~HeldElsewhere() { release(); }
  HeldElsewhere(const HeldElsewhere&) = delete;
  HeldElsewhere& operator=(const HeldElsewhere&) = delete;
  void release() {
    if (!thread_.joinable()) return;
    release_.set_value();
    thread_.join();
  }

private:
  std::promise<void> taken_, release_;
  std::thread thread_;
};

TEST(Hold, ADropNeverWaitsAndIsFreedOnceByTheLastToGiveItBack) {
  const auto hold = std::make_shared<Hold>();
  int freed = 0;
  const auto free = [&freed] { ++freed; };

  // Nobody holds it, or the dropping chain does: now.
  dropHeld(hold, free);
  EXPECT_EQ(freed, 1);
  {
    HoldRequest request{hold.get(), true};
    const HeldTogether held({&request, 1}, noPause);
    dropHeld(hold, free);
    EXPECT_EQ(freed, 2);
  }

  // Another chain holds it whole: kept until it gives it back, without a wait.
  {
    HeldElsewhere other(*hold, true);
    dropHeld(hold, free);
    dropHeld(hold, free);
    EXPECT_EQ(freed, 2);
    other.release();
    EXPECT_EQ(freed, 4);
  }

  // Shared by this chain and another: kept until the last of them gives it back.
  {
    HeldElsewhere other(*hold, false);
    {
      HoldRequest request{hold.get(), false};
      const HeldTogether held({&request, 1}, noPause);
      dropHeld(hold, free);
    }
    EXPECT_EQ(freed, 4);
    other.release();
    EXPECT_EQ(freed, 5);
  }
}

TEST(Hold, AChildOfForkFreesWhatItsOwnThreadDroppedAndLeavesWhatOthersKept) {
  const auto hold = std::make_shared<Hold>();
  std::atomic<int> mine = 0, theirs = 0;
  // Held whole between its calls, so that the child may use it.
  std::promise<void> taken, release;
  std::thread holder([&] {
    std::vector<ChainId> blockers;
    const ChainId chain = newChain();
    ASSERT_EQ(hold->tryTake(chain, true, Hold::everything, blockers), Hold::Taken::whole);
    taken.set_value();
    release.get_future().wait();
    hold->give(chain, Hold::Taken::whole);
    runDropped(*hold);
  });
  taken.get_future().wait();
  std::thread([&] { dropHeld(hold, [&theirs] { ++theirs; }); }).join();
  dropHeld(hold, [&mine] { ++mine; });
  const pid_t child = ::fork();
  if (child == 0) {
    // The holder is gone here; the next call to take it and give it back frees what is this
    // thread's.
    {
      HoldRequest request{hold.get(), false};
      const HeldTogether held({&request, 1}, noPause);
    }
    ::_exit(mine == 1 && theirs == 0 ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(mine + theirs, 0);
  release.set_value();
  holder.join();
  EXPECT_EQ(mine, 1);
  EXPECT_EQ(theirs, 1);
}

}  // namespace
}  // namespace zem
