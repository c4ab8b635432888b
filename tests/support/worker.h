#pragma once

#include <future>
#include <memory>
#include <thread>

#include "common/runtime/threadstate.h"

namespace zem {

/// A thread that runs `work` with a thread state of its own. The state outlives the thread, as it
/// does in the application layer.
class Worker {
public:
  template <class Work>
  explicit Worker(Work work) {
    std::promise<void> hasState;
    const std::future<void> ready = hasState.get_future();
    thread_ = std::jthread([this, work, hasState = std::move(hasState)]() mutable {
      state_ = std::make_unique<ZEMThreadState>();
      hasState.set_value();
      work();
    });
    ready.wait();
  }

  ZEMThreadState& state() { return *state_; }
  void join() { thread_.join(); }
  /// Returns when the thread has unwound from its next cancellation point, or has ended.
  void cancel() {
    cancelThread(*state_);
    join();
  }

private:
  std::unique_ptr<ZEMThreadState> state_;
  std::jthread thread_;
};

}  // namespace zem
