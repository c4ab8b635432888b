// Progress indicators: how far a long operation has come, and the flag that asks it to stop.
//
// Library code reports through the guards of progressscope.h.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/python/pythonexportable.h"
#include "common/runtime/lock.h"
#include "common/runtime/threadstate.h"

namespace zem {

enum ProgressType : int { DEFINITE, LOGDEFINITE, INDEFINITE };

/// A message with a changing number in it, which is put into words only when it is read.
struct Tally {
  std::string pattern;  ///< the message, with "{}" in place of "value/goal"
  int digits = 0;       ///< significant digits of the value
  int goalDigits = 0;   ///< and of the goal
  double goal = 0;
  std::atomic<double> value = 0;

  std::string text() const;
};

/// A named indicator of one thread, whose state owns it. That thread reports; any thread may read
/// it, stop it, and attach or detach its bar. To a reference it is gone once its state is, even
/// while an operation still holds it.
///
/// The first report, and the first after each finish(), sends "new progress" with the id through
/// the switchboard. Neither that nor the bar hook is called under any lock.
class Progress : public PythonExportable<Progress>, public WeakTarget {
public:
  /// Made by ZEMThreadState::getProgress.
  Progress(std::string name, ZEMThreadState& state);
  ~Progress() override;

  const std::string& name() const { return name_; }
  /// Unique in the process.
  int id() const { return id_; }

  std::string message() const;
  void setMessage(std::string text);
  /// Reports a value, whose meaning depends on the kind.
  virtual void setFraction(double value);
  /// Ends this run of reports, and hands the bar to the hook, whose exception passes.
  void finish();

  bool started() const { return phase_ == Phase::started; }
  bool finished() const { return phase_ == Phase::finished; }

  /// Stops every progress of the thread.
  void stop() { state_.impedeProgress(); }
  /// Stops this progress alone. The flag is never cleared.
  void stop1() { stopped_ = true; }
  bool stopped() const { return stopped_; }

  /// Keeps the thread's progresses from being deleted while another thread reads them.
  void acquireThreadLock() { state_.acquireProgressLock(); }
  void releaseThreadLock() { state_.releaseProgressLock(); }

  /// An earlier bar is let go without the hook.
  void setProgressBar(PyRef bar);
  bool hasProgressBar() const { return bar_ != nullptr; }
  /// Hands the bar to the hook, if it is the attached one.
  void disconnectBar(const PyRef& bar);

  /// Takes the bar that a progress is done with, and may wait for the user interface. Without a
  /// hook the bar is just let go.
  static std::atomic<void (*)(PyRef bar)> disconnect_hook;

  std::string_view modulename() const override { return "radare.SWIG.common.progress"; }

protected:
  /// Records which part of the work is done. Takes no lock.
  virtual void show(double fraction) = 0;
  void start();

private:
  friend class ProgressGuard;
  friend void deleteProgress(const Progress* progress);
  enum class Phase { fresh, started, finished };

  /// If the message is this tally's, keeps its text, so that the tally may change or go. Where
  /// there is no memory for the text, the message becomes empty.
  void detach(const Tally& tally) noexcept;
  /// finish() for destructors: it throws nothing, and leaves a pending Python exception as it is.
  void finishQuietly() noexcept;

  const std::string name_;
  ZEMThreadState& state_;
  const int id_;
  std::atomic<Phase> phase_ = Phase::fresh;
  std::atomic<bool> stopped_ = false;
  std::atomic<PyObject*> bar_ = nullptr;  ///< owned; exchanged, so that one taker gets it

  mutable SLock messageLock_;  ///< guards message_, and keeps *tally_ alive while it is read
  std::string message_;
  std::atomic<const Tally*> tally_ = nullptr;  ///< if set, it stands in for message_
};

/// Shows the fraction that it is given, even outside [0, 1].
class DefiniteProgress : public Progress {
public:
  using Progress::Progress;
  double getFraction() const { return fraction_; }
  std::string_view classname() const override { return "DefiniteProgress"; }

protected:
  void show(double fraction) override { fraction_.store(fraction, std::memory_order_relaxed); }

private:
  std::atomic<double> fraction_ = 0;
};

/// The way of a value that falls from `start` to `target`, on a logarithmic scale.
struct LogRange {
  double start = 1, target = 1;

  /// 0 from `start` upward, otherwise 1 from `target` downward.
  double fraction(double value) const;
};

/// Is given a falling value, such as a residual, and shows its place in a LogRange.
class LogDefiniteProgress : public DefiniteProgress {
public:
  using DefiniteProgress::DefiniteProgress;
  void setRange(double start, double target) { range_ = {start, target}; }
  void setFraction(double value) override { DefiniteProgress::setFraction(range_.fraction(value)); }
  std::string_view classname() const override { return "LogDefiniteProgress"; }

private:
  LogRange range_;
};

/// Only counts its reports.
class IndefiniteProgress : public Progress {
public:
  using Progress::Progress;
  void pulse() { setFraction(0); }
  std::uint64_t pulsecount() const { return pulses_; }
  std::string_view classname() const override { return "IndefiniteProgress"; }

protected:
  void show(double /*fraction*/) override { ++pulses_; }

private:
  std::atomic<std::uint64_t> pulses_ = 0;
};

/// These two ask the calling thread's state; to have none is a programming error.
std::shared_ptr<Progress> getProgress(std::string_view name, ProgressType type);
Progress& findProgress(std::string_view name);

/// The progress with that id, of any thread, or null.
std::shared_ptr<Progress> findProgressByID(int id);

/// Has the state that owns the progress delete it. Does nothing for null.
void deleteProgress(const Progress* progress);

}  // namespace zem
