// The locks of library code. They work on every thread, whatever disableLocks() says.
#pragma once

#include <condition_variable>
#include <mutex>

namespace zem {

class LockBase {
public:
  virtual ~LockBase() = default;
  virtual void acquire() = 0;
  virtual void release() = 0;
};

/// A plain mutex. It is not recursive, and waiting for it is no cancellation point.
class SLock : public LockBase {
public:
  void acquire() override { mutex_.lock(); }
  void release() override { mutex_.unlock(); }

private:
  friend class SCondition;
  std::mutex mutex_;
};

/// The lock of the thread-state registry. Debug output takes it, so it must never write any.
class UndebuggableLock final : public SLock {};

/// Holds a lock until the scope ends, also by an exception or a cancellation.
class [[nodiscard]] KeyHolder {
public:
  /// A verbose holder tells the standard error stream when it lets go.
  explicit KeyHolder(LockBase& lock, bool verbose = false) : lock_(lock), verbose_(verbose) {
    lock_.acquire();
  }
  ~KeyHolder() {
    lock_.release();
    if (verbose_) reportRelease();
  }
  KeyHolder(const KeyHolder&) = delete;
  KeyHolder& operator=(const KeyHolder&) = delete;

private:
  void reportRelease() const;

  LockBase& lock_;
  bool verbose_;
};

/// A condition variable bound to an SLock, which must outlive its waits.
///
/// The waits need the lock, and are cancellation points. A cancelled thread unwinds with the lock
/// taken again, so hold it by a KeyHolder.
class SCondition {
public:
  explicit SCondition(SLock& lock) : lock_(lock) {}

  /// Lets the lock go until woken, which can happen without a signal.
  void wait();
  /// Waits until ready(), which is called under the lock, is true.
  template <class Predicate>
  void waitUntil(const Predicate& ready) {
    while (!ready()) wait();
  }

  void signal() { condition_.notify_one(); }
  void broadcast() { condition_.notify_all(); }

  SLock& lock() const { return lock_; }

private:
  SLock& lock_;
  std::condition_variable condition_;
};

}  // namespace zem
