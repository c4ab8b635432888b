// The locks of the application layer's threads, and the switch that turns them into no-ops.
//
// Library code that must exclude or wait uses SLock and SCondition instead.
#pragma once

#include <atomic>
#include <optional>

#include "common/runtime/lock.h"
#include "common/runtime/weakref.h"

namespace zem {

/// Turns the operations of this file's classes into no-ops, and tells whether they were active.
/// Switch only while none of them is held.
bool disableLocks();
void enableLocks();

/// A mutex for workers. Acquiring it on the main thread is a programming error.
class Lock : public SLock {
public:
  void acquire() override;
  void release() override;
};

/// A condition variable for callers that acquire and release its lock by hand.
class Condition {
public:
  /// Without a lock, wait() is a programming error.
  explicit Condition(SLock* lock);

  /// Needs the lock, and can return without a signal. A thread that is cancelled here lets the lock
  /// go, since it will never reach its own release().
  void wait();
  void signal();
  void broadcast();

private:
  std::optional<SCondition> condition_;
};

/// A gate between a thread that logs events and one that handles them. Any number of events that
/// are logged before the handler comes count as one.
class EventLogSLock {
public:
  void logNewEvent_acquire();
  void logNewEvent_release();
  /// Waits until an event has been logged.
  void handleNewEvents_acquire();
  void handleNewEvents_release();

private:
  bool newEvents_ = false;
  SLock lock_;
  SCondition logged_{lock_};
};

/// A lock for many readers or one writer. Acquiring it on the main thread is a programming error.
class RWLock : public WeakTarget {
public:
  void read_acquire();
  void read_release();
  void write_acquire();
  /// Ends the writing, paused or not.
  void write_release();
  /// Lets readers in, but no other writer. If nobody was writing, it pauses and then throws.
  void write_pause();
  /// Waits for the readers to leave.
  void write_resume();

  int nReaders() const { return readers_; }

private:
  std::atomic<int> readers_ = 0;
  bool writing_ = false;
  bool paused_ = false;
  SLock lock_;
  SCondition changed_{lock_};
};

}  // namespace zem
