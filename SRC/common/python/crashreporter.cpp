/*
 * Turns three signals into a call of a Python dumper, a line on zemcerr and an abort. Installs are
 * counted under a lock, and the table of signals holds the actions to put back. The dumper is set
 * separately; without one the handler goes straight to its message.
 */
#include "common/python/crashreporter.h"

#include <Python.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>

#include "common/python/pythonlock.h"
#include "common/runtime/lock.h"
#include "common/runtime/zemcerr.h"

namespace zem {
namespace {

struct FatalSignal {
  int number;
  const char* name;
  struct sigaction earlierAction = {};
};

FatalSignal fatalSignals[] = {
    {SIGBUS, "Bus Error"}, {SIGINT, "Interrupted"}, {SIGSEGV, "Segmentation Fault"}};

PyRef python_dumper;  // guarded by the interpreter lock
RecordLock signal_handler_count_lock;
int signal_handler_count = 0;

// Little of this is safe in a signal handler, but the process is lost anyway.
[[noreturn]] void handler(int number) {
  // The search cannot fail, because the handler is installed only for signals of this table.
  const char* const name = std::ranges::find(fatalSignals, number, &FatalSignal::number)->name;
  if (python_dumper && Py_IsInitialized()) {
    const PyLock lock;
    Py_XDECREF(PyObject_CallFunction(python_dumper.get(), const_cast<char*>("s"), name));
  }
  zemcerr << "cdebug: " << name << ": aborting" << std::endl;
  std::abort();
}

}  // namespace

void initDebug(PyRef dumper) {
  const PyLock lock;
  python_dumper = std::move(dumper);
}

void installSignals_() {
  const KeyHolder key(signal_handler_count_lock);
  // A nested install must not reach the loop, or it would save our own handler as the earlier
  // action.
  if (signal_handler_count++ > 0) return;
  struct sigaction action = {};
  action.sa_handler = handler;
  for (FatalSignal& signal : fatalSignals) sigaction(signal.number, &action, &signal.earlierAction);
}

void restoreSignals_() {
  const KeyHolder key(signal_handler_count_lock);
  // A surplus call ends here; it would otherwise put outdated actions over handlers set since.
  if (signal_handler_count == 0) return;
  if (--signal_handler_count > 0) return;
  for (const FatalSignal& signal : fatalSignals) {
    sigaction(signal.number, &signal.earlierAction, nullptr);
  }
}

}  // namespace zem
