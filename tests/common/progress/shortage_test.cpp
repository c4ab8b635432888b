// Guards whose scope ends by an exception while memory is short. The shortage is this program's own
// operator new, which refuses every block while a refusal lasts.

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include <gtest/gtest.h>

#include "common/progress/progressscope.h"
#include "common/runtime/scopeexit.h"

namespace {

std::atomic<bool> refusing = false;

void* take(std::size_t size) {
  if (refusing) throw std::bad_alloc();
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

}  // namespace

// These are the allocation functions, and GCC takes the release of their own blocks for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) { return take(size); }
void* operator new[](std::size_t size) { return take(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

namespace zem {
namespace {

/// Refuses every block from start() to the end of its life.
class Refusal {
public:
  Refusal() = default;
  ~Refusal() { refusing = false; }
  Refusal(const Refusal&) = delete;
  Refusal& operator=(const Refusal&) = delete;

  void start() { refusing = true; }
};

struct Failure {};

TEST(Shortage, AGuardFinishesItsProgressWhereItsLastMessageFindsNoRoom) {
  std::shared_ptr<Progress> progress;
  try {
    Refusal refusal;  // which ends after the guard
    ProgressScope scope("short", 4, "checking {} elements");
    scope.advance(3);
    progress = getProgress("short", DEFINITE);
    ASSERT_EQ(progress->message(), "checking 3/4 elements");
    refusal.start();
    throw Failure();
  } catch (const Failure&) {
  }
  EXPECT_TRUE(progress->finished());
  EXPECT_EQ(progress->message(), "");
}

TEST(Shortage, AScopeGuardWhoseCleanUpFailsLetsTheExceptionThatEndsTheScopeGoOn) {
  int cleanUps = 0;
  const auto failingCleanUp = [&cleanUps] {
    ++cleanUps;
    throw std::bad_alloc();
  };
  EXPECT_THROW(
      {
        const ScopeExit cleanUp(failingCleanUp);
        throw Failure();
      },
      Failure);
  // Where the scope ends without one, the clean-up's failure is the scope's.
  EXPECT_THROW({ const ScopeExit cleanUp(failingCleanUp); }, std::bad_alloc);
  EXPECT_EQ(cleanUps, 2);
}

}  // namespace
}  // namespace zem
