#include "common/runtime/lock.h"

#include <vector>

#include <pthread.h>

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

void SCondition::wait() {
  // Some versions of std::condition_variable::wait are noexcept, and abort a cancelled thread.
  pthread_cond_wait(condition_.native_handle(), lock_.mutex_.native_handle());
}

}  // namespace zem
