#include "common/runtime/parallel.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include <gtest/gtest.h>
#include <sched.h>

#include "common/runtime/zemerror.h"
#include "support/expecterror.h"

namespace zem {
namespace {

// The parallel code is tested, and watched for races, only where its loops really run on several
// threads: in every build, a loop may use each core that the process may run on.
TEST(Loops, HandItemsToEveryCoreThatTheProcessMayUse) {
  cpu_set_t cores;
  ASSERT_EQ(sched_getaffinity(0, sizeof cores, &cores), 0);
  const int usable = CPU_COUNT(&cores);
  EXPECT_EQ(loopArena().max_concurrency(), usable);
  if (usable == 1) GTEST_SKIP() << "the process may use one core";

  // The first item waits for another thread to take one, which a loop kept on its caller never
  // does.
  using namespace std::chrono_literals;
  std::mutex lock;
  std::set<std::thread::id> threads;
  std::atomic<bool> shared = false;
  parallelFor(64, 1, [&](std::size_t i) {
    {
      const std::lock_guard guard(lock);
      threads.insert(std::this_thread::get_id());
      shared = threads.size() > 1;
    }
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (i == 0 && !shared && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(1ms);
    }
  });
  EXPECT_GT(threads.size(), 1);
}

// oneTBB's failure to start a worker from the calling thread reaches it as the shortage that it
// is; whatever a body throws reaches it as it was thrown.
TEST(Loops, SayWhenAThreadCannotStart) {
  const auto thrownBy = [](const std::runtime_error& error) { inLoopArena([&] { throw error; }); };
  EXPECT_ERROR(thrownBy(std::runtime_error("pthread_create has failed: Resource temporarily "
                                           "unavailable")),
               ErrResourceShortage,
               "Cannot start a thread for a parallel loop: Resource temporarily unavailable");
  for (const char* what : {"pthread_create", "a body's own error", ""}) {
    try {
      thrownBy(std::runtime_error(what));
      ADD_FAILURE() << "nothing thrown";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), what);
    }
  }
}

}  // namespace
}  // namespace zem
