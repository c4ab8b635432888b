// How a long loop reports its progress and learns that it should stop.
//
//   ProgressScope progress("Sanity Check", elements.size(), "checking {} elements");
//   for (const Element& element : elements) {
//     progress.throwIfStopped();
//     check(element);
//     progress.advance();  // "checking 17/250 elements"
//   }
//
// A report is a few atomic operations: it allocates nothing, takes no lock and formats no text.
// Only the first one calls into Python, to announce the progress, and can throw.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "common/progress/progress.h"

namespace zem {

/// Gets the calling thread's progress of that name, and finishes it on every way out of the scope.
/// If the thread already has one of another kind, that one shows the reports as best it can.
class [[nodiscard]] ProgressGuard {
public:
  ProgressGuard(std::string_view name, ProgressType type) : progress_(getProgress(name, type)) {}
  /// A failure of the bar hook is only written to zemcerr.
  ~ProgressGuard();
  ProgressGuard(const ProgressGuard&) = delete;
  ProgressGuard& operator=(const ProgressGuard&) = delete;

  /// Whether the user has asked for a stop. Any thread may ask.
  bool stopped() const { return progress_->stopped(); }
  /// Throws ErrInterrupted if so.
  void throwIfStopped() const {
    if (stopped()) interrupt();
  }

  /// Shows this text until the next report. Not for every step of a loop.
  void setMessage(std::string text) { progress_->setMessage(std::move(text)); }
  /// Reports a fraction, and leaves the message as it is.
  void setFraction(double fraction) {
    progress_->show(fraction);
    if (!progress_->started()) announce();
  }

protected:
  /// Starts the tally again from 0. The message stays as it is until the next showTally().
  void resetTally(double goal, std::string_view pattern, int digits, int goalDigits);
  void showTally(double fraction) {
    progress_->tally_.store(&tally_, std::memory_order_release);
    setFraction(fraction);
  }

  Tally tally_;

private:
  [[noreturn]] static void interrupt();
  void announce();

  std::shared_ptr<Progress> progress_;
  ZEMThreadID owner_;
};

/// The progress of a loop over a known number of items.
class ProgressScope : public ProgressGuard {
public:
  /// The message will be `pattern` with "done/total" in place of its "{}".
  ProgressScope(std::string_view name, std::size_t total, std::string_view pattern = "{}")
      : ProgressGuard(name, DEFINITE) {
    nextLoop(total, pattern);
  }

  /// Counts from 0 again, for another loop of the same operation. The total is shown with
  /// `totalDigits` significant digits: with 6, a million is "1e+06".
  void nextLoop(std::size_t total, std::string_view pattern = "{}", int totalDigits = 16) {
    resetTally(static_cast<double>(total), pattern, 16, totalDigits);
  }

  /// Reports that so many items are done in all.
  void report(std::size_t done) {
    tally_.value.store(static_cast<double>(done), std::memory_order_relaxed);
    showDone(static_cast<double>(done));
  }

  /// Reports that so many more are done. The threads of a parallel loop may call it, best once for
  /// each range; only the thread that made the scope ever announces the progress.
  void advance(std::size_t more = 1) {
    const auto step = static_cast<double>(more);
    showDone(tally_.value.fetch_add(step, std::memory_order_relaxed) + step);
  }

private:
  void showDone(double done) { showTally(tally_.goal > 0 ? done / tally_.goal : 0); }
};

/// The progress of an iteration whose residual is to fall from `start` to `tolerance`. The message
/// is "residual/tolerance", and the fraction is taken on a logarithmic scale.
class LogProgressScope : public ProgressGuard {
public:
  LogProgressScope(std::string_view name, double start, double tolerance);

  void report(double residual) {
    tally_.value.store(residual, std::memory_order_relaxed);
    showTally(range_.fraction(residual));
  }

private:
  LogRange range_;
};

}  // namespace zem
