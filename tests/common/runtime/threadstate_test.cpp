/*
 * Checks how a thread is tied to its ZEMThreadState and when a cancellation reaches it, mostly on
 * short-lived threads, so that the main thread's own state stays out of the way.
 */
#include "common/runtime/threadstate.h"

#include <atomic>

#include <gtest/gtest.h>

#include "support/worker.h"

namespace zem {
namespace {

TEST(ThreadState, TheNewestStateOfAThreadIsItsOnlyOne) {
  EXPECT_TRUE(mainthread_query());
  std::jthread([] {
    const int before = nThreadStates();
    EXPECT_EQ(findThreadNumber(), -1);
    auto older = std::make_unique<ZEMThreadState>();
    const ZEMThreadState newer;
    EXPECT_EQ(newer.id(), older->id() + 1);
    EXPECT_EQ(nThreadStates(), before + 1);
    // Destroying the older state must not unregister the newer one, which has taken its place.
    older.reset();
    EXPECT_EQ(findThreadState(), &newer);
    EXPECT_FALSE(mainthread_query());
  }).join();
}

TEST(ThreadState, AThreadThatReusesAHandleInheritsNeitherStateNorCancellation) {
  Worker ended([] {});
  ended.join();
  bool survived = false;
  std::jthread([&] {  // glibc gives it the stack, and so the handle, of the last thread joined
    EXPECT_EQ(findThreadState(), nullptr);
    cancelThread(ended.state());
    testcancel();
    survived = true;
  })
      .join();
  EXPECT_TRUE(survived);
}

TEST(ThreadState, CancellationWaitsForACancellationPointAndSparesTheMainThread) {
  std::atomic<bool> asked = false;
  int reached = 0;
  Worker worker([&] {
    while (!asked) continue;
    reached = 1;
    testcancel();
    reached = 2;
  });
  // Asked for while the worker still spins, the cancellation stays pending until testcancel, so
  // reached stops at 1.
  cancelThread(worker.state());
  asked = true;
  worker.join();
  EXPECT_EQ(reached, 1);

  cancelThread(*findThreadState());
  testcancel();
}

}  // namespace
}  // namespace zem
