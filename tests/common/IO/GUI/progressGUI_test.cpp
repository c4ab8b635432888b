/*
 * Checks that finishing a progress detaches its bar on the main thread, whichever thread finishes
 * it. A small Python class stands in for the bar and records the thread of every disconnect()
 * call, and the tests compare that list with the main thread's number. In the first test the main
 * thread finishes the progress itself; in the second a worker does so while the main thread turns
 * the GLib loop. Both end by counting references, so that a bar kept too long shows up.
 */
#include "common/IO/GUI/progressGUI.h"

#include <Python.h>

#include <atomic>
#include <optional>
#include <thread>

#include <glib.h>
#include <gtest/gtest.h>
#include <pythread.h>

#include "common/progress/progress.h"
#include "common/python/pythonlock.h"
#include "common/runtime/switchablelocks.h"
#include "common/runtime/zemerror.h"
#include "support/worker.h"

namespace zem {
namespace {

/// A bar that counts the threads that detached it, and may fail.
PyRef newBar(bool failing) {
  // Every Python call here needs the interpreter lock, which is given back when the function
  // returns.
  const PyLock lock;
  PyObject* const globals = PyDict_New();
  // A new dictionary has no builtins, and without them the import statement and the names object
  // and ValueError would fail.
  PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins());
  Py_XDECREF(
      PyRun_String("import thread\n"
                   "class Bar(object):\n"
                   "    def __init__(self, failing):\n"
                   "        self.threads, self.failing = [], failing\n"
                   "    def disconnect(self):\n"
                   "        self.threads.append(thread.get_ident())\n"
                   "        if self.failing:\n"
                   "            raise ValueError('from the bar')\n",
                   Py_file_input, globals, globals));
  PyRef bar = checked(PyObject_CallFunction(PyDict_GetItemString(globals, "Bar"),
                                            const_cast<char*>("i"), int(failing)));
  // The class survives this: its methods keep a reference to their globals, where disconnect()
  // finds the thread module.
  Py_DECREF(globals);
  return bar;
}

/// The threads that have detached the bar, as Python numbers them.
std::vector<long> detachers(const PyRef& bar) {
  const PyLock lock;
  const PyRef threads = checked(PyObject_GetAttrString(bar.get(), "threads"));
  const Py_ssize_t count = PyList_Size(threads.get());
  std::vector<long> idents;
  idents.reserve(count);
  for (Py_ssize_t i = 0; i < count; ++i) {
    // PyList_GetItem() lends its reference, so there is nothing to release here.
    idents.push_back(PyInt_AsLong(PyList_GetItem(threads.get(), i)));
  }
  return idents;
}

long thisThread() {
  const PyLock lock;
  return PyThread_get_thread_ident();
}

class BarOnTheGUIThread : public testing::Test {
protected:
  // The doubled call, repeated before each test, requires initialize() to bear being run again.
  void SetUp() override { initialize(), initialize(); }
  // The hook is static and would otherwise stay set for the tests that follow.
  void TearDown() override { Progress::disconnect_hook = nullptr; }
};

TEST_F(BarOnTheGUIThread, IsDetachedAtOnceOnTheMainThreadWhoseErrorPasses) {
  const auto progress = getProgress("main", DEFINITE);
  for (const bool failing : {false, true}) {
    const PyRef bar = newBar(failing);
    progress->setProgressBar(bar);
    if (failing) {
      EXPECT_THROW(progress->finish(), PythonError);
      // The Python error is still pending after the native one was caught. It has to be cleared,
      // or a later Python call would appear to have failed.
      const PyLock lock;
      EXPECT_TRUE(PyErr_ExceptionMatches(PyExc_ValueError));
      PyErr_Clear();
    } else {
      progress->finish();
    }
    EXPECT_EQ(detachers(bar), std::vector<long>{thisThread()});
    EXPECT_FALSE(progress->hasProgressBar());
    const PyLock lock;
    // The one reference left is the test's own, so the progress let go of the bar even when
    // disconnect() raised.
    EXPECT_EQ(Py_REFCNT(bar.get()), 1);
  }
}

/// A worker finishes a progress with a bar, while this thread runs the main loop.
TEST_F(BarOnTheGUIThread, IsDetachedThereForAWorkerThatWaits) {
  const struct {
    const char* name;
    bool holdsInterpreter;  // as it does while threading is off
    bool locksDisabled;
    bool cancelled;
    bool failing;
  } cases[] = {
      {"plain", false, false, false, false},    {"threading off", true, false, false, false},
      {"locks off", false, true, false, false}, {"cancelled", false, false, true, false},
      {"failing", false, false, false, true},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    const PyRef bar = newBar(test.failing);
    // disableLocks() is called just for the case that wants it, and its result decides whether the
    // locks are enabled again below.
    const bool locksWere = test.locksDisabled && disableLocks();
    std::atomic<bool> returned = false;
    std::optional<std::vector<long>> seenOnReturn;
    Worker worker([&] {
      std::optional<PyLock> interpreter;
      // Held until the lambda ends, thus also across finish(). The main thread needs the same lock
      // to detach the bar, so the wait has to let it through.
      if (test.holdsInterpreter) interpreter.emplace();
      const auto progress = getProgress("worker", DEFINITE);
      progress->setProgressBar(bar);
      progress->finish();
      // Read straight after finish() returns, which shows that the detachment was over by then and
      // not merely queued.
      seenOnReturn = detachers(bar);
      returned = true;
      testcancel();  // where a cancelled worker ends
    });
    if (test.cancelled) {
      // Once the worker has queued the detachment, and so waits for it.
      while (!g_main_context_pending(nullptr)) std::this_thread::yield();
      cancelThread(worker.state());
    }
    while (!returned && detachers(bar).empty()) g_main_context_iteration(nullptr, false);
    worker.join();
    if (locksWere) enableLocks();
    const std::vector<long> mainThread{thisThread()};
    EXPECT_EQ(detachers(bar), mainThread);
    EXPECT_TRUE(returned);
    EXPECT_EQ(seenOnReturn, mainThread);
    // Runs whatever is still queued, so that an event holding the bar is gone before its
    // references are counted.
    while (g_main_context_iteration(nullptr, false)) {
    }
    const PyLock lock;
    EXPECT_EQ(Py_REFCNT(bar.get()), 1);
  }
}

}  // namespace
}  // namespace zem
