/*
 * Keeps the message, phase and bar of a progress consistent while several threads use them.
 * Reports and new messages end in start(), where the change of phase decides who announces the
 * progress. The bar is an owned reference in an atomic pointer, and whoever exchanges it out must
 * hand it on or drop it. The message is either stored text or a tally that is worded on reading,
 * and detach() turns the second into the first.
 */
#include "common/progress/progress.h"

#include <Python.h>

#include <cmath>
#include <iomanip>
#include <new>

#include "common/python/pythonlock.h"
#include "common/python/switchboard.h"
#include "common/runtime/zemcerr.h"

namespace zem {
namespace {

std::atomic<int> idcounter = 0;

void handToHook(PyRef bar) {
  const auto hook = Progress::disconnect_hook.load();
  if (bar && hook) hook(std::move(bar));
}

/// Sets the thread's pending Python exception aside for a scope, and discards any raised within.
class PythonErrorAside {
public:
  PythonErrorAside() {
    const PyLock lock;
    PyErr_Fetch(&type_, &value_, &traceback_);
  }
  ~PythonErrorAside() {
    const PyLock lock;
    PyErr_Restore(type_, value_, traceback_);
  }

private:
  PyObject *type_, *value_, *traceback_;
};

}  // namespace

std::string Tally::text() const {
  std::string text = pattern;
  if (const auto place = text.find("{}"); place != std::string::npos) {
    // Only the first "{}" is replaced. With 6 digits for both, the value 0.00123456789 and the
    // goal 1e-08 give "0.00123457/1e-08".
    text.replace(
        place, 2,
        concat(std::setprecision(digits), value.load(), '/', std::setprecision(goalDigits), goal));
  }
  return text;
}

std::atomic<void (*)(PyRef)> Progress::disconnect_hook = nullptr;

Progress::Progress(std::string name, ZEMThreadState& state)
    : name_(std::move(name)), state_(state), id_(idcounter++) {
  dependOn(state);
}

Progress::~Progress() { finishQuietly(); }

std::string Progress::message() const {
  const KeyHolder key(messageLock_);
  // Loaded once, because a report may store another pointer without taking the lock; the pointer
  // tested must be the one used.
  const Tally* const tally = tally_;
  return tally ? tally->text() : message_;
}

void Progress::setMessage(std::string text) {
  {
    const KeyHolder key(messageLock_);
    message_ = std::move(text);
    tally_ = nullptr;
  }
  start();
}

void Progress::detach(const Tally& tally) noexcept {
  if (tally_ != &tally) return;
  // Only the tally's owner changes or ends it, so its text may be made outside the lock.
  std::string text;
  try {
    text = tally.text();
  } catch (const std::bad_alloc&) {
  }
  const KeyHolder key(messageLock_);
  // Tested again under the lock, since a setMessage() on another thread may have put newer text in
  // place while this text was made.
  if (tally_ != &tally) return;
  message_ = std::move(text);
  tally_ = nullptr;
}

void Progress::setFraction(double value) {
  show(value);
  start();
}

void Progress::start() {
  // The plain load spares later reports the exchange. Of several threads that get past it, the
  // exchange lets just one go on to notify. The phase changes even without a switchboard, so a
  // progress started before one is installed stays unannounced until it has finished and reports
  // again.
  if (started() || phase_.exchange(Phase::started) == Phase::started) return;
  if (!switchboardInstalled()) return;
  ZEMMessage message("new progress");
  message.addarg(id_);
  switchboard_notify(message);
}

void Progress::finish() {
  phase_ = Phase::finished;
  handToHook(PyRef::steal(bar_.exchange(nullptr)));
}

void Progress::finishQuietly() noexcept {
  phase_ = Phase::finished;
  PyRef bar = PyRef::steal(bar_.exchange(nullptr));
  if (!bar || !Py_IsInitialized()) return;
  const NoCancellation noCancellation;
  // Stands outside the try block, so the earlier exception is put back only after the hook and any
  // printing are done.
  const PythonErrorAside aside;
  try {
    handToHook(std::move(bar));
  } catch (...) {
    printLineQuietly({"Failed to disconnect the progress bar of ", name_});
  }
}

void Progress::setProgressBar(PyRef bar) {
  const PyRef earlier = PyRef::steal(bar_.exchange(bar.release()));
}

void Progress::disconnectBar(const PyRef& bar) {
  PyObject* attached = bar.get();
  // If another bar is attached, the exchange fails and only writes that pointer into the local
  // variable; it is not owned here and must not be stolen.
  if (bar_.compare_exchange_strong(attached, nullptr)) handToHook(PyRef::steal(attached));
}

double LogRange::fraction(double value) const {
  if (value >= start) return 0;
  if (value <= target) return 1;
  if (target <= 0) return 0;  // infinitely far away
  // The tests above leave start > value > target > 0, so both logarithms are positive. From 1 to
  // 0.0001, a value of 0.01 gives 1 - log(100)/log(10000) = 0.5.
  return 1 - std::log(value / target) / std::log(start / target);
}

}  // namespace zem
