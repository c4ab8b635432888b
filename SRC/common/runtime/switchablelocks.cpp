/*
 * Implements locks that neither block nor take anything while one process-wide flag, `disabled`,
 * is set. Lock and Condition forward to SLock and its condition; the event log and RWLock keep
 * their state under an inner lock and wait on a condition until it changes. An acquire and its
 * release must see the same flag: a lock taken before disableLocks stays taken if its release
 * comes after.
 */
#include "common/runtime/switchablelocks.h"

#include <utility>

#include "common/runtime/scopeexit.h"
#include "common/runtime/threadstate.h"
#include "common/runtime/zemcerr.h"
#include "common/runtime/zemerror.h"

namespace zem {
namespace {

std::atomic<bool> disabled = false;

}  // namespace

// True only for the call that switched the locks off, so of nested callers just that one knows to
// switch them on again.
bool disableLocks() { return !disabled.exchange(true); }

void enableLocks() { disabled = false; }

void Lock::acquire() {
  if (disabled) return;
  if (mainthread_query()) {
    printErrorLine("Lock::acquire called on main thread. ", this);
    throw ErrProgrammingError("Lock error.");
  }
  SLock::acquire();
}

void Lock::release() {
  if (!disabled) SLock::release();
}

Condition::Condition(SLock* lock) {
  if (lock) condition_.emplace(*lock);
}

void Condition::wait() {
  if (!condition_) throw ErrProgrammingError("Condition::wait needs a lock.");
  if (disabled) return;
  // A cancelled wait ends with the lock held again. It is released here without the check in
  // Lock::release, which would skip it if locks had been disabled meanwhile.
  ScopeExit ifCancelled([this] { condition_->lock().SLock::release(); });
  condition_->wait();
  ifCancelled.dismiss();
}

void Condition::signal() {
  if (!disabled && condition_) condition_->signal();
}

void Condition::broadcast() {
  if (!disabled && condition_) condition_->broadcast();
}

void EventLogSLock::logNewEvent_acquire() {
  if (!disabled) lock_.acquire();
}

void EventLogSLock::logNewEvent_release() {
  if (disabled) return;
  newEvents_ = true;
  logged_.signal();
  lock_.release();
}

void EventLogSLock::handleNewEvents_acquire() {
  if (disabled) return;
  lock_.acquire();
  ScopeExit ifCancelled([this] {
    lock_.release();
    printErrorLine(
        "EventLogSLock::handleNewEvents_acquire:", " Caught an exception in pthread_cond_wait!",
        " this=", this, " thread=", findThreadNumber());
  });
  // The flag outlasts the signal, so events logged before this wait are not missed. The lock stays
  // held on return.
  logged_.waitUntil([this] { return newEvents_; });
  ifCancelled.dismiss();
}

void EventLogSLock::handleNewEvents_release() {
  if (disabled) return;
  newEvents_ = false;
  lock_.release();
}

void RWLock::read_acquire() {
  if (disabled) return;
  if (mainthread_query()) {
    printErrorLine("RWLock::read_acquire called on main thread.");
    throw ErrProgrammingError("RWLock read error.");
  }
  const KeyHolder key(lock_);
  changed_.waitUntil([this] { return !writing_; });
  ++readers_;
}

void RWLock::read_release() {
  if (disabled) return;
  const KeyHolder key(lock_);
  if (--readers_ == 0) changed_.broadcast();
}

void RWLock::write_acquire() {
  if (disabled) return;
  if (mainthread_query()) {
    printErrorLine("RWLock::write_acquire called on main thread.");
    throw ErrProgrammingError("RWLock write error.");
  }
  const KeyHolder key(lock_);
  // A paused writer lets readers in but keeps other writers out until it resumes or releases.
  changed_.waitUntil([this] { return readers_ <= 0 && !writing_ && !paused_; });
  writing_ = true;
}

void RWLock::write_release() {
  if (disabled) return;
  const KeyHolder key(lock_);
  writing_ = paused_ = false;
  changed_.broadcast();
}

void RWLock::write_pause() {
  if (disabled) return;
  const KeyHolder key(lock_);
  const bool wasWriting = std::exchange(writing_, false);
  paused_ = true;
  changed_.broadcast();
  if (!wasWriting) throw ErrProgrammingError("Called RWLock::write_pause() when not writing");
}

void RWLock::write_resume() {
  if (disabled) return;
  const KeyHolder key(lock_);
  // Needs no test of writing_, since paused_ has kept other writers out since write_pause.
  changed_.waitUntil([this] { return readers_ <= 0; });
  writing_ = true;
  paused_ = false;
}

}  // namespace zem
