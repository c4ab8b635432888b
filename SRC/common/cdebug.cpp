/*
 * Each function here provokes one kind of trouble by the route that real code takes: a native
 * throw, a Python exception relayed into C++, a native error sent through Python and back, a trap,
 * or a progress loop that can be stopped.
 */
#include "common/cdebug.h"

#include <Python.h>

#include <chrono>
#include <thread>

#include <vtkDebugLeaks.h>

#include "common/progress/progressscope.h"
#include "common/python/errorbridge.h"
#include "common/python/pythonlock.h"
#include "common/runtime/zemerror.h"

namespace zem {

void throwException() { throw ErrProgrammingError("Somebody made a mistake!"); }

void throwPythonException() {
  const PyLock lock;
  relayed(PyObject_GetAttrString(Py_None, "say what?"));
}

void throwPythonCException() {
  const PyLock lock;
  const PyRef module = relayed(PyImport_ImportModule("radare.SWIG.common.cdebug"));
  relayed(PyObject_CallMethod(module.get(), const_cast<char*>("throwException"), nullptr));
}

void segfault(int seconds) {
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  __builtin_trap();
}

void spinCycle(int n) {
  ProgressGuard progress("SpinCycle", DEFINITE);
  for (int i = 0; i < n && !progress.stopped(); ++i) {
    progress.setMessage(concat(i, '/', n));
    // The fraction counts the steps before this one, so n = 4 reports 0, 0.25, 0.5 and 0.75. With
    // n = 0 the body never runs, and nothing is divided by zero.
    progress.setFraction(static_cast<float>(i) / static_cast<float>(n));
  }
}

void vtkLeakCheck() { vtkDebugLeaks::PrintCurrentLeaks(); }

}  // namespace zem
