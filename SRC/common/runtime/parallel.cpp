#include "common/runtime/parallel.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/info.h>
#include <oneapi/tbb/partitioner.h>
#include <pthread.h>

#include "common/runtime/immortal.h"
#include "common/runtime/memorycaps.h"
#include "common/runtime/zemerror.h"

namespace zem {

void runVtkLoopsOnTheirCaller();  // vtkloops.cpp, which VTK's header keeps from C++20

namespace {

/// Threads that wait, once started, until they are let go together.
class Gate {
public:
  static void* wait(void* gate) {
    auto& self = *static_cast<Gate*>(gate);
    std::unique_lock lock(self.mutex_);
    self.opened_.wait(lock, [&] { return self.open_; });
    return nullptr;
  }

  void open() {
    {
      const std::lock_guard lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }

private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

/// Has oneTBB start the arena's workers now, while they can be had, rather than at the first loop
/// that wants them, when memory for their stacks may be short: a worker that cannot start ends the
/// process. Each item waits until every worker has one, or a second has passed.
void startWorkers(tbb::task_arena& arena, int threads) {
  if (threads == 1) return;
  using namespace std::chrono_literals;
  const auto deadline = std::chrono::steady_clock::now() + 1s;
  std::atomic<int> arrived = 0;
  arena.execute([&] {
    tbb::parallel_for(
        0, threads,
        [&](int) {
          ++arrived;
          while (arrived < threads && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
          }
        },
        tbb::simple_partitioner());
  });
}

/// The threads that loops may have, the calling thread among them.
int threadsToHave() {
  // First, so that the threads tried, and the workers, take the allocator's arenas as a cap needs.
  fitAllocatorToMemoryCaps();
  // Each is tried with twice oneTBB's stack. A worker takes more room than its stack, and the
  // libraries that load while the workers start need theirs: tried with the stack alone, a cap on
  // address space that left about that much room ended the process as it loaded.
  const std::size_t stackSize =
      tbb::global_control::active_value(tbb::global_control::thread_stack_size);
  return std::max(1, startableThreads(tbb::info::default_concurrency(), 2 * stackSize));
}

/// oneTBB starts its worker threads when a loop first wants them, each from the thread before it,
/// and ends the process when one cannot start: the failure is thrown on a worker, where nothing
/// can catch it. A process under a cap on its tasks (a pids cgroup, a batch system's or a
/// container's limit) or on its user's processes, or with too little memory for their stacks,
/// would be killed by its first loop. So the process tries, once, as it loads, how many threads it
/// can have, with oneTBB's stack, up to one for each core; caps oneTBB at that number, for every
/// arena; and has oneTBB start them at once. A loop then runs on the threads that
/// could be had, down to the calling thread alone, with the same bits. Of the threads tried, the
/// one that the calling thread stands for is left for the application's operation thread, which
/// the process's first thread starts and waits for.
///
/// What this cannot cover: a budget that shrinks after it is measured, by another process of the
/// same user or cgroup that starts threads, or threads that the process starts beside its loops
/// (more than one operation thread, a BLAS that starts its own). A worker that then cannot start
/// still ends the process; the calling thread's failure to start one reaches it as
/// ErrResourceShortage.
struct LoopThreads {
  LoopThreads()
      : threads(threadsToHave()),
        cap(tbb::global_control::max_allowed_parallelism, threads),
        arena(threads) {
    startWorkers(arena, threads);
  }

  int threads;
  tbb::global_control cap;
  tbb::task_arena arena;
};

LoopThreads& loopThreads() {
  // Never destroyed: a loop may still run on another thread while the process exits.
  static Immortal<LoopThreads> threads;
  return *threads;
}

/// Set in a child of fork, which has only the thread that forked.
std::atomic<bool> forked = false;

/// oneTBB starts no workers anew in a child of fork, and what the parent's were doing at the fork,
/// a task taken or a lock held, stays so in the child: a loop there could wait for ever. So the
/// child's loops run on their caller, as VTK's do everywhere.
void leaveLoopsToTheirCaller() { forked.store(true, std::memory_order_relaxed); }

// Measured as the library loads, before anything can ask oneTBB for a worker.
// Where memory runs out meanwhile, the first loop tries again, and its failure is an error that the
// caller sees; thrown here, it would end the process.
//
// VTK's loops run on their caller. Run from several threads at once, each in an arena of its
// thread's own, they had oneTBB start workers beyond the count that it is held to, twice as many
// at times, which no cap that was measured allows for: under a cap on tasks the start of one
// failed, and oneTBB ended the process where a worker started it, or threw through VTK's
// constructors and filters, which do not unwind cleanly, and left objects freed that VTK then
// used, and heaps corrupted; and workers that did start took the threads that a draw had counted
// for Mesa, which then waited for ever for one. VTK is given no thread that could fail to start.
[[maybe_unused]] const bool measured = [] {
  runVtkLoopsOnTheirCaller();
  pthread_atfork(nullptr, nullptr, &leaveLoopsToTheirCaller);
  try {
    loopThreads();
  } catch (...) {  // NOLINT(bugprone-empty-catch)
  }
  return true;
}();

}  // namespace

namespace {

/// The threads of the process that the kernel has not yet released, or 0 without /proc.
int unreleasedThreads() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("Threads:")) return std::atoi(line.c_str() + 8);
  }
  return 0;
}

/// A thread that has been joined still counts against a cap on tasks until the kernel releases
/// it, a moment after the join; under load, in about one try in two thousand, one that had been
/// counted could then not start. So the threads tried must be free again before their number is
/// given to whoever starts them next, Mesa's renderer or oneTBB. Waits until the process has no
/// more threads than `before`, or a tenth of a second, in case other threads have started.
void awaitRelease(int before) {
  using namespace std::chrono_literals;
  const auto deadline = std::chrono::steady_clock::now() + 100ms;
  while (unreleasedThreads() > before && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(50us);
  }
}

}  // namespace

int startableThreads(int most, std::size_t stackSize) {
  const int before = unreleasedThreads();
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return 0;
  if (stackSize > 0) pthread_attr_setstacksize(&attributes, stackSize);
  Gate gate;
  std::vector<pthread_t> started;
  started.reserve(most);
  while (static_cast<int>(started.size()) < most) {
    pthread_t thread;
    if (pthread_create(&thread, &attributes, &Gate::wait, &gate) != 0) break;
    started.push_back(thread);
  }
  pthread_attr_destroy(&attributes);
  gate.open();
  for (const pthread_t thread : started) pthread_join(thread, nullptr);
  if (!started.empty()) awaitRelease(before);
  return static_cast<int>(started.size());
}

tbb::task_arena& loopArena() { return loopThreads().arena; }

int loopConcurrency() {
  return forked.load(std::memory_order_relaxed) ? 1 : loopArena().max_concurrency();
}

void rethrowLoopFailure(const std::runtime_error& error) {
  // oneTBB's words, when the calling thread cannot start a worker, before strerror's.
  constexpr std::string_view failed = "pthread_create has failed";
  const std::string_view what = error.what();
  if (!what.starts_with(failed)) throw;
  const std::string_view reason = what.substr(std::min(what.size(), failed.size() + 2));
  throw ErrResourceShortage(concat("Cannot start a thread for a parallel loop: ", reason));
}

}  // namespace zem
