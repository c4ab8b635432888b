#include "common/runtime/lock.h"

#include <pthread.h>

#include "common/runtime/zemcerr.h"
#include "common/runtime/zemerror.h"

namespace zem {

void KeyHolder::reportRelease() const {
  printErrorLine("KeyHolder::~KeyHolder: released ", &lock_);
}

void HeldLock::acquire() {
  if (heldByCaller()) throw ErrProgrammingError("The lock is held by this thread already");
  SLock::acquire();
  holder_.store(std::this_thread::get_id(), std::memory_order_relaxed);
}

void HeldLock::release() {
  if (!heldByCaller()) throw ErrProgrammingError("The lock is not held by this thread");
  holder_.store({}, std::memory_order_relaxed);
  SLock::release();
}

void SCondition::wait() {
  // Some versions of std::condition_variable::wait are noexcept, and abort a cancelled thread.
  pthread_cond_wait(condition_.native_handle(), lock_.mutex_.native_handle());
}

}  // namespace zem
