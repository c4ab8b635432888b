#include "common/runtime/lock.h"

#include <memory>
#include <vector>

#include <pthread.h>

#include "common/runtime/immortal.h"
#include "common/runtime/zemcerr.h"
#include "common/runtime/zemerror.h"

namespace zem {

void KeyHolder::reportRelease() const {
  printErrorLine("KeyHolder::~KeyHolder: released ", &lock_);
}

namespace {

/// The HeldLocks that this thread holds. A thread that ends lets them go, since no caller of its
/// can any more.
struct HeldHere {
  std::vector<HeldLock*> locks;

  ~HeldHere() {
    while (!locks.empty()) locks.back()->release();
  }
};

thread_local HeldHere heldHere;

}  // namespace

void HeldLock::acquire() {
  if (heldByCaller()) throw ErrProgrammingError("The lock is held by this thread already");
  heldHere.locks.reserve(heldHere.locks.size() + 1);  // so that nothing fails once it is taken
  SLock::acquire();
  holder_.store(std::this_thread::get_id(), std::memory_order_relaxed);
  heldHere.locks.push_back(this);
}

void HeldLock::release() {
  if (!heldByCaller()) throw ErrProgrammingError("The lock is not held by this thread");
  std::erase(heldHere.locks, this);
  holder_.store({}, std::memory_order_relaxed);
  SLock::release();
}

/// The locks that every fork takes before it and lets go after it.
class ForkGuard {
public:
  ForkGuard() { pthread_atfork(&takeAll, &releaseAll, &releaseInChild); }

  void add(SLock& lock, bool renew) {
    const std::lock_guard key(mutex_);
    (renew ? renewed_ : locks_).push_back(&lock);
  }

private:
  /// Waits for one lock at a time, holding none of the others meanwhile: a thread that holds one
  /// and wants another, in whatever order, gets both and lets them go.
  static void takeAll() {
    ForkGuard& self = *guard();
    self.mutex_.lock();  // until releaseAll(): none is added or taken out meanwhile
    const std::size_t count = self.locks_.size();
    std::size_t first = 0;
    while (first < count) {
      self.locks_[first]->mutex_.lock();
      std::size_t refused = count;
      for (std::size_t i = 0; i < count && refused == count; ++i) {
        if (i != first && !self.locks_[i]->mutex_.try_lock()) refused = i;
      }
      if (refused == count) return;
      for (std::size_t i = 0; i < refused; ++i) {
        if (i != first) self.locks_[i]->mutex_.unlock();
      }
      self.locks_[first]->mutex_.unlock();
      first = refused;
    }
  }

  static void releaseAll() {
    ForkGuard& self = *guard();
    for (SLock* lock : self.locks_) lock->mutex_.unlock();
    self.mutex_.unlock();
  }

  static void releaseInChild() {
    // Whoever held one of these is not in the child.
    for (SLock* lock : guard()->renewed_) std::construct_at(&lock->mutex_);
    releaseAll();
  }

  friend void guardAcrossForks(SLock& lock);
  friend void renewAfterForks(SLock& lock);
  static Immortal<ForkGuard>& guard() {
    static Immortal<ForkGuard> made;  // a fork may come while statics are destroyed
    return made;
  }

  std::mutex mutex_;
  std::vector<SLock*> locks_, renewed_;
};

void guardAcrossForks(SLock& lock) { ForkGuard::guard()->add(lock, false); }

void renewAfterForks(SLock& lock) { ForkGuard::guard()->add(lock, true); }

void RecursiveLock::refuseIfChangedAcrossFork() const {
  if (changedAcrossFork_) {
    throw ErrUserError(concat(changedAcrossFork_,
                              " was being changed on another thread when this process was forked "
                              "from its parent, and cannot be used in it"));
  }
}

void RecursiveLock::acquire() {
  refuseIfChangedAcrossFork();
  mutex_.lock();
  ++changes_;
}

void RecursiveLock::release() {
  --changes_;
  mutex_.unlock();
}

void RecursiveLock::acquireToRead() {
  refuseIfChangedAcrossFork();
  mutex_.lock();
}

bool RecursiveLock::renewAfterFork() {
  if (mutex_.try_lock()) {
    mutex_.unlock();
    return false;
  }
  std::construct_at(&mutex_);
  return changes_.exchange(0) > 0;
}

void SCondition::wait() {
  // Some versions of std::condition_variable::wait are noexcept, and abort a cancelled thread.
  pthread_cond_wait(condition_.native_handle(), lock_.mutex_.native_handle());
}

}  // namespace zem
