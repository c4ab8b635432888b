// Loops over independent items, on all cores.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <numeric>
#include <stdexcept>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include "common/runtime/cancellation.h"
#include "common/runtime/hold.h"

namespace zem {

/// The arena of every thread's loops. Without it each thread would get an arena of its own, which
/// ends with the thread; the application runs each operation on a new thread, and the memory of so
/// many arenas would end up spread over the allocators' caches of TBB's threads. It has as many
/// slots as the process could start threads when it began, up to one for each core, and
/// oneTBB is held to as many, so that no loop asks for a thread that cannot be had.
tbb::task_arena& loopArena();

/// How many threads, up to `most`, the process can start now and hold all at once, each with
/// `stackSize` bytes of stack, or the system's default where it is 0. Each is let go, and no longer
/// counted against a cap on tasks, before this returns.
int startableThreads(int most, std::size_t stackSize = 0);

/// How many threads a loop may run on, the calling thread among them. In a child of fork, 1: the
/// child has none of the arena's workers, and the parent's may have been in the midst of a loop,
/// holding what the child's loops would wait for. Every loop then runs on its caller, with the bits
/// that the parent's would give.
int loopConcurrency();

/// Rethrows the exception being handled, `error`, or ErrResourceShortage in its place when it is
/// oneTBB's failure to start a thread for a loop.
[[noreturn]] void rethrowLoopFailure(const std::runtime_error& error);

/// The depth of the calling thread's loop bodies: within one, the thread is in the arena already.
/// Entering it again would lift the isolation of the task that the thread is in, and let it take up
/// work of the outer loop while it waits for the inner one.
class InLoopBody {
public:
  InLoopBody() { ++depth_; }
  ~InLoopBody() { --depth_; }
  InLoopBody(const InLoopBody&) = delete;
  InLoopBody& operator=(const InLoopBody&) = delete;

  static bool any() { return depth_ > 0; }

private:
  static inline thread_local int depth_ = 0;
};

/// Runs loop(), a oneTBB loop, in loopArena(), or where it stands within a loop body.
template <class Loop>
void inLoopArena(const Loop& loop) {
  if (InLoopBody::any()) return loop();
  try {
    loopArena().execute(loop);
  } catch (const std::runtime_error& error) {
    rethrowLoopFailure(error);
  }
}

/// What f() returns, with the calling thread kept meanwhile from taking up other work of the loop
/// that it runs a body of, while it waits for a loop of its own or for the thread that lays out
/// what it needs. Loops that run on their caller have no other work to take up.
template <class F>
decltype(auto) isolated(const F& f) {
  if (loopConcurrency() == 1) return f();
  return tbb::this_task_arena::isolate(f);
}

/// Calls body(begin, end) for disjoint ranges that cover [0, count). A range of up to `grain` items
/// is not split further, so a short loop stays on the calling thread, as every loop does on one
/// core.
///
/// The ranges differ from run to run, so no result may depend on them. The body runs on threads
/// that have no thread state and must not call into Python. Its exception reaches the caller.
template <class Body>
void parallelRanges(std::size_t count, std::size_t grain, const Body& body) {
  if (count <= grain || loopConcurrency() == 1) return body(std::size_t{0}, count);
  const NoCancellation noCancellation;
  using Range = tbb::blocked_range<std::size_t>;
  // A body that calls back into Python runs for the caller's chain, whose holds it shares.
  const ChainId chain = currentChain();
  inLoopArena([&] {
    tbb::parallel_for(Range(0, count, grain), [&](const Range& r) {
      const InLoopBody inside;
      const InChain inChain(chain);
      body(r.begin(), r.end());
    });
  });
}

/// Calls body(i) for each i in [0, count), on the terms of parallelRanges.
template <class Body>
void parallelFor(std::size_t count, std::size_t grain, const Body& body) {
  parallelRanges(count, grain, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) body(i);
  });
}

/// The sums of the components of terms(i), a std::array of `count`, over [begin, end), on the
/// calling thread, each in an order that depends only on the bounds.
template <std::size_t count, class Terms>
std::array<double, count> laneSums(std::size_t begin, std::size_t end, const Terms& terms) {
  // With a single running sum, each addition would wait for the one before.
  constexpr std::size_t width = 4;
  std::array<std::array<double, width>, count> lanes{};
  const auto add = [&](std::size_t lane, std::size_t i) {
    const std::array<double, count> term = terms(i);
    for (std::size_t s = 0; s < count; ++s) lanes[s][lane] += term[s];
  };
  std::size_t i = begin;
  while (i + width <= end) {
    for (std::size_t lane = 0; lane < width; ++lane) add(lane, i++);
  }
  while (i < end) add(0, i++);
  std::array<double, count> sums;
  for (std::size_t s = 0; s < count; ++s) {
    sums[s] = (lanes[s][0] + lanes[s][1]) + (lanes[s][2] + lanes[s][3]);
  }
  return sums;
}

/// The sum of term(i) over [begin, end), on the calling thread, in an order that depends only on
/// the bounds.
template <class Term>
double laneSum(std::size_t begin, std::size_t end, const Term& term) {
  return laneSums<1>(begin, end, [&](std::size_t i) { return std::array{term(i)}; })[0];
}

/// The most blocks into which a sum is cut: enough to share it among the cores within a few
/// percent, and few enough to add up at once.
inline constexpr std::size_t maxSumBlocks = 512;

/// The sum of term(i) over [0, count), each called once on the terms of parallelRanges. The order
/// of the additions depends only on `count` and `grain`, so any number of threads gives the same
/// bits.
template <class Term>
double parallelSum(std::size_t count, std::size_t grain, const Term& term) {
  const std::size_t length = std::max(grain, count / maxSumBlocks + 1);
  const std::size_t blocks = (count + length - 1) / length;
  std::array<double, maxSumBlocks> sums;
  parallelFor(blocks, 1, [&](std::size_t block) {
    sums[block] = laneSum(block * length, std::min(count, (block + 1) * length), term);
  });
  return std::accumulate(sums.begin(), sums.begin() + blocks, 0.0);
}

}  // namespace zem
