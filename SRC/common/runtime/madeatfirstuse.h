// Values of the process that are made at their first use, on whatever thread first uses them.
#pragma once

#include <atomic>

#include "common/runtime/immortal.h"
#include "common/runtime/lock.h"

namespace zem {

/// A value that is made at its first use and lasts as long as the process. It stands in for a
/// static of a function: a fork while another thread made that static would leave the child
/// waiting for ever for the making to end at its first use. Every fork takes the lock of the
/// making, so that a child finds the value made or not begun, and makes it itself.
///
/// Define it at namespace scope, so that its lock is there once the library has loaded. `make` may
/// use other such values, but must not wait for the interpreter lock or for anything else that a
/// thread which forks may hold. Where it throws, the next use tries again.
template <class T>
class MadeAtFirstUse {
public:
  explicit MadeAtFirstUse(T (*make)()) : make_(make) {}
  MadeAtFirstUse(const MadeAtFirstUse&) = delete;
  MadeAtFirstUse& operator=(const MadeAtFirstUse&) = delete;

  const T& operator*() {
    const T* made = made_.load(std::memory_order_acquire);
    return made ? *made : madeNow();
  }
  const T* operator->() { return &**this; }

private:
  const T& madeNow() {
    const KeyHolder key(*lock_);
    const T* made = made_.load(std::memory_order_relaxed);
    if (!made) {
      made = new T(make_());  // for the life of the process: threads may use it as it exits
      made_.store(made, std::memory_order_release);
    }
    return *made;
  }

  T (*const make_)();
  Immortal<RecordLock> lock_;
  std::atomic<const T*> made_ = nullptr;
};

}  // namespace zem
