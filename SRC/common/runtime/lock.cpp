#include "common/runtime/lock.h"

#include <pthread.h>

#include "common/runtime/zemcerr.h"

namespace zem {

void KeyHolder::reportRelease() const {
  printErrorLine("KeyHolder::~KeyHolder: released ", &lock_);
}

void SCondition::wait() {
  // Some versions of std::condition_variable::wait are noexcept, and abort a cancelled thread.
  pthread_cond_wait(condition_.native_handle(), lock_.mutex_.native_handle());
}

}  // namespace zem
