// The locks of library code. They work on every thread, whatever disableLocks() says.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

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
  /// Takes it if it is free.
  bool tryAcquire() { return mutex_.try_lock(); }

private:
  friend class SCondition;
  friend class ForkGuard;
  std::mutex mutex_;
};

/// Has every fork take `lock` before it, on the forking thread, and let it go after it, in the
/// parent and in the child, which so finds the lock free and what it guards whole. For a lock of
/// process-wide records, inside which nothing waits for the interpreter or for anything else that
/// a thread which forks may hold; in any order of taking, for the fork takes them all without
/// waiting for one while it holds another. The lock must last as long as the process.
void guardAcrossForks(SLock& lock);

/// Has the child of every fork make `lock` anew, free: for a lock that a thread may hold while it
/// waits for what a forking thread holds, and whose records a child can do without or finds whole
/// all the same. The lock must last as long as the process.
void renewAfterForks(SLock& lock);

/// An SLock of process-wide records that every fork takes first (guardAcrossForks).
class RecordLock : public SLock {
public:
  RecordLock() { guardAcrossForks(*this); }
};

/// An SLock that callers outside the library take and release by hand. It knows its holder, so that
/// a second acquire on the holding thread, or a release on another, throws ErrProgrammingError
/// instead of deadlocking or freeing the lock from under its holder.
/// A thread that ends while it holds one lets it go. It must not be destroyed while held.
class HeldLock final : public SLock {
public:
  void acquire() override;
  void release() override;
  bool heldByCaller() const {
    return holder_.load(std::memory_order_relaxed) == std::this_thread::get_id();
  }

private:
  // Only the holder writes its own id here, so a thread that reads its id holds the lock.
  std::atomic<std::thread::id> holder_;
};

/// A mutex that its holder may take again, as a call made back into the library under it does.
/// Waiting for it is no cancellation point. It is taken to change what it guards (acquire) or only
/// to read it (acquireToRead), so that a child of fork knows whether what its holder left is whole.
class RecursiveLock final : public LockBase {
public:
  void acquire() override;
  void release() override;
  void acquireToRead();
  void releaseRead() { mutex_.unlock(); }

  /// In a child of fork: makes it anew, free, where a thread that the child does not have held
  /// it at the fork, and says whether that thread had taken it to change what it guards.
  bool renewAfterFork();
  /// From now on every taking, to change or to read, throws ErrUserError saying that `what` was
  /// being changed when the process was forked: for a lock renewed over what may be half changed.
  void refuseAfterFork(const char* what) { changedAcrossFork_ = what; }

private:
  void refuseIfChangedAcrossFork() const;

  std::recursive_mutex mutex_;
  // The holder's acquire()s not yet released: counted after the lock is taken and before it is let
  // go, so that a fork in between finds no change begun or none unfinished.
  std::atomic<int> changes_ = 0;
  const char* changedAcrossFork_ = nullptr;
};

/// Holds a RecursiveLock to read what it guards until the scope ends.
class [[nodiscard]] ReadingKey {
public:
  explicit ReadingKey(RecursiveLock& lock) : lock_(lock) { lock_.acquireToRead(); }
  ~ReadingKey() { lock_.releaseRead(); }
  ReadingKey(const ReadingKey&) = delete;
  ReadingKey& operator=(const ReadingKey&) = delete;

private:
  RecursiveLock& lock_;
};

/// The lock of the thread-state registry. Debug output takes it, so it must never write any.
/// (Forks take it: see guardAcrossForks.)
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
