/*
 * Joins a tally that lives inside a guard to a progress that may outlive it, which is why the
 * tally is detached before it changes or dies.
 */
#include "common/progress/progressscope.h"

#include "common/runtime/zemerror.h"

namespace zem {

ProgressGuard::~ProgressGuard() {
  progress_->detach(tally_);
  progress_->finishQuietly();
}

void ProgressGuard::resetTally(double goal, std::string_view pattern, int digits, int goalDigits) {
  progress_->detach(tally_);
  tally_.pattern = pattern;
  tally_.digits = digits;
  tally_.goalDigits = goalDigits;
  tally_.goal = goal;
  tally_.value = 0;
}

void ProgressGuard::interrupt() { throw ErrInterrupted(); }

void ProgressGuard::announce() {
  // A report from another thread has already been recorded by show(); the announcement waits for
  // the owner's next one.
  if (ZEMThreadID() == owner_) progress_->start();
}

LogProgressScope::LogProgressScope(std::string_view name, double start, double tolerance)
    : ProgressGuard(name, LOGDEFINITE), range_{start, tolerance} {
  resetTally(tolerance, "{}", 6, 6);
}

}  // namespace zem
