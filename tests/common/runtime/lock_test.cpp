/*
 * Runs the runtime's locks on real threads and across fork. The ActiveLocks tests switch locking
 * on around each test, and the test of disabled locks switches it off itself. To show that a call
 * blocks, a test gives it to a Worker, sleeps in letOthersRun and checks that what follows the
 * call has not happened. In the fork tests the parent's threads use the locks while a child, which
 * has only the forking thread, tries them and answers by its exit status.
 */
#include "common/runtime/lock.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "common/runtime/scopeexit.h"
#include "common/runtime/switchablelocks.h"
#include "common/runtime/zemerror.h"
#include "support/expecterror.h"
#include "support/worker.h"

namespace zem {
namespace {

/// Time for a thread to get past a lock that wrongly lets it.
void letOthersRun() { std::this_thread::sleep_for(std::chrono::milliseconds(30)); }

class ActiveLocks : public testing::Test {
  void SetUp() override { enableLocks(); }
  void TearDown() override { disableLocks(); }
};

TEST_F(ActiveLocks, RefuseTheMainThreadUntilDisabled) {
  Lock lock;
  RWLock rwlock;
  EXPECT_ERROR(lock.acquire(), ErrProgrammingError, "Lock error.");
  EXPECT_ERROR(rwlock.read_acquire(), ErrProgrammingError, "RWLock read error.");
  EXPECT_ERROR(rwlock.write_acquire(), ErrProgrammingError, "RWLock write error.");

  EXPECT_TRUE(disableLocks());
  EXPECT_FALSE(disableLocks());
  // With the locks off, calls that could otherwise block return: a lock taken twice, a wait that
  // nobody signals, a read inside a write.
  lock.acquire();
  lock.acquire();
  Condition(&lock).wait();
  EventLogSLock().handleNewEvents_acquire();
  rwlock.write_acquire();
  rwlock.read_acquire();
  EXPECT_EQ(rwlock.nReaders(), 0);
}

TEST_F(ActiveLocks, APausedWriterLetsInReadersButNoWriter) {
  RWLock lock;
  std::atomic<int> readersIn = 0;
  std::atomic<bool> secondWriterIn = false, resumed = false;
  // This thread ends with the write lock held, and the main thread pauses and releases it below:
  // the lock is not tied to the thread that took it.
  Worker([&] { lock.write_acquire(); }).join();
  const auto read = [&] { lock.read_acquire(), ++readersIn; };
  Worker reader1(read), reader2(read);
  Worker secondWriter([&] { lock.write_acquire(), secondWriterIn = true; });
  letOthersRun();
  EXPECT_EQ(readersIn, 0);

  lock.write_pause();
  reader1.join();
  reader2.join();
  EXPECT_EQ(lock.nReaders(), 2);
  // write_resume must wait for both readers: the first release takes the count from 2 to 1, so
  // resumed is still false, and the second takes it to 0.
  Worker resumer([&] { lock.write_resume(), resumed = true; });
  lock.read_release();
  letOthersRun();
  EXPECT_FALSE(resumed);
  lock.read_release();
  resumer.join();
  letOthersRun();
  EXPECT_FALSE(secondWriterIn);

  lock.write_release();
  secondWriter.join();
  // Gives up the second writer's hold, since its thread has ended; with nobody writing, a pause is
  // then an error.
  lock.write_release();
  EXPECT_ERROR(lock.write_pause(), ErrProgrammingError,
               "Called RWLock::write_pause() when not writing");
}

TEST_F(ActiveLocks, EventsLoggedBeforeTheHandlerComesCountAsOne) {
  EventLogSLock gate;
  std::atomic<int> handled = 0;
  const auto log = [&] { gate.logNewEvent_acquire(), gate.logNewEvent_release(); };
  const auto handle = [&] {
    gate.handleNewEvents_acquire();
    ++handled;
    gate.handleNewEvents_release();
  };
  log();
  log();
  // Handles both logged events at once without blocking, so the worker's call finds none and waits
  // until the next log, which takes handled from 1 to 2.
  handle();
  Worker handler(handle);
  letOthersRun();
  EXPECT_EQ(handled, 1);
  log();
  handler.join();
  EXPECT_EQ(handled, 2);
}

// A lock that is left held hangs this test.
TEST_F(ActiveLocks, ACancelledWaitLeavesNoLockHeld) {
  SLock lock;
  Condition condition(&lock);
  Worker([&] {
    // No guard gives this lock back, so the cancelled wait itself must leave it free.
    lock.acquire();
    while (true) condition.wait();
  }).cancel();
  Worker([&] {
    const KeyHolder key(lock);
    SCondition(lock).waitUntil([] { return false; });
  }).cancel();
  const KeyHolder key(lock);

  EventLogSLock gate;
  Worker([&] { gate.handleNewEvents_acquire(); }).cancel();
  gate.logNewEvent_acquire();
  gate.logNewEvent_release();

  RWLock rwlock;
  Worker([&] { rwlock.write_acquire(); }).join();
  Worker([&] { rwlock.read_acquire(); }).cancel();
  rwlock.write_release();
  EXPECT_EQ(rwlock.nReaders(), 0);
}

TEST(DisabledLocks, LibraryCodeStillWaits) {
  disableLocks();
  SLock lock;
  SCondition changed(lock);
  bool ready = false;
  int wakeUps = 0;
  Worker waiter([&] {
    const KeyHolder key(lock);
    // The count tells sleeping from polling: a waiter that sleeps checks on entry and after each
    // wake-up, about 2 times in all, whereas one that spins through the 30 ms goes far past 10.
    changed.waitUntil([&] { return ++wakeUps, ready; });
  });
  letOthersRun();
  {
    const KeyHolder key(lock);
    ready = true;
    changed.signal();
  }
  waiter.join();
  EXPECT_LT(wakeUps, 10);
}

TEST(RecordLocks, AChildOfForkFindsThemFreeAndWhatTheyGuardWhole) {
  // Each thread changes its pair in two steps, under its lock, nearly all the time.
  struct Records {
    RecordLock lock;
    long first = 0, second = 0;
  };
  static auto* const records = new Records[2];  // a record lock lasts as long as the process
  std::atomic<bool> done = false;
  auto changing = [&](Records& guarded) {
    while (!done) {
      const KeyHolder key(guarded.lock);
      ++guarded.first;
      // Yielding here leaves first one ahead of second for longer, so that more forks fall between
      // the two steps.
      std::this_thread::yield();
      ++guarded.second;
    }
  };
  std::jthread left(changing, std::ref(records[0])), right(changing, std::ref(records[1]));
  const ScopeExit stop([&] { done = true; });  // before the threads are joined
  for (int fork = 0; fork < 100; ++fork) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::alarm(10);
      const KeyHolder first(records[1].lock), second(records[0].lock);
      ::_exit(records[0].first == records[0].second && records[1].first == records[1].second ? 0
                                                                                             : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child stuck on a lock is killed by its alarm, so WIFEXITED is false and the test fails
    // instead of hanging.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "fork " << fork << ": " << status;
  }
}

TEST(RecursiveLocks, AChildOfForkKnowsWhetherTheirHoldersWereChangingWhatTheyGuard) {
  // Each thread holds its lock across the fork in the way that its row says.
  struct Hold {
    const char* how;
    std::function<void(RecursiveLock&)> take;
    bool changing;
  };
  const Hold holds[] = {
      {"to read", [](RecursiveLock& lock) { lock.acquireToRead(); }, false},
      {"to change", [](RecursiveLock& lock) { lock.acquire(); }, true},
      {"to read, and to change within it",
       [](RecursiveLock& lock) {
         lock.acquireToRead();
         lock.acquire();
       },
       true},
      {"to change, to read and let go",
       [](RecursiveLock& lock) {
         lock.acquire();
         lock.release();
         lock.acquireToRead();
       },
       false},
  };
  constexpr std::size_t count = std::size(holds);
  static auto* const locks = new RecursiveLock[count];  // the threads never let them go
  std::promise<void> forked;
  const std::shared_future<void> waited = forked.get_future().share();
  std::vector<std::jthread> holders;
  std::vector<std::promise<void>> taken(count);
  for (std::size_t i = 0; i < count; ++i) {
    holders.emplace_back([&, i] {
      holds[i].take(locks[i]);
      taken[i].set_value();
      waited.wait();
    });
    taken[i].get_future().wait();
  }
  // Runs before holders is destroyed, also when an ASSERT returns early; otherwise joining the
  // threads, which wait for this promise, would never end.
  const ScopeExit release([&] { forked.set_value(); });
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::alarm(10);
    int wrong = 0;
    for (std::size_t i = 0; i < count; ++i) {
      // Bit i marks row i as wrong: a failure in row 2 alone exits with 4. Bit 4 stands for the
      // refused lock, so the greatest status is 31, within the 8 bits that waitpid passes on.
      if (locks[i].renewAfterFork() != holds[i].changing) wrong |= 1 << i;
      locks[i].acquire();  // free in the child
      locks[i].release();
    }
    locks[1].refuseAfterFork("The record");
    try {
      locks[1].acquireToRead();
      wrong |= 1 << count;
    } catch (const ErrUserError&) {
    }
    ::_exit(wrong);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  for (std::size_t i = 0; i < count; ++i) {
    EXPECT_FALSE(WEXITSTATUS(status) & (1 << i)) << "held " << holds[i].how;
  }
  EXPECT_FALSE(WEXITSTATUS(status) & (1 << count)) << "a refused lock was taken";
}

}  // namespace
}  // namespace zem
