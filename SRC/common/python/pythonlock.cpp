/*
 * Takes and gives up the interpreter lock through PyGILState, with thread cancellation off while a
 * token is out, and tracks per thread whether its Python state ends with the outermost release.
 */
#include "common/python/pythonlock.h"

#include <Python.h>

#include <pthread.h>

namespace zem {

bool threading_enabled = true;

namespace {

/// Set from the acquire that made the thread's Python state to the release that frees it.
thread_local bool passingState = false;

}  // namespace

PyLockToken acquirePyLock() {
  PyLockToken token{};
  pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &token.cancelState);
  // Asked before PyGILState_Ensure, which would itself make the state. In nested calls only the
  // outermost finds none, so only its release clears the flag.
  token.madeState = !PyGILState_GetThisThreadState();
  token.interpreterState = PyGILState_Ensure();
  if (token.madeState) passingState = true;
  return token;
}

void releasePyLock(PyLockToken token) {
  if (token.madeState) passingState = false;
  PyGILState_Release(static_cast<PyGILState_STATE>(token.interpreterState));
  pthread_setcancelstate(token.cancelState, nullptr);
}

bool onPassingPythonState() { return passingState; }

bool holdsInterpreterLock() {
  if (!Py_IsInitialized()) return false;
  PyThreadState* const state = PyGILState_GetThisThreadState();
  // A thread inside a PyUnlock still has a state, but it is not the current one.
  return state && state == _PyThreadState_Current;
}

PyUnlock::PyUnlock() : saved_(holdsInterpreterLock() ? PyEval_SaveThread() : nullptr) {}

PyUnlock::~PyUnlock() {
  if (!saved_) return;
  int cancelState;
  pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &cancelState);
  PyEval_RestoreThread(static_cast<PyThreadState*>(saved_));
  pthread_setcancelstate(cancelState, nullptr);
}

void abandonInterpreter() {
  if (!Py_IsInitialized()) return;
  PyThreadState* const state = PyGILState_GetThisThreadState();
  if (!state) return;
  // PyThreadState_Delete aborts the process if given the current state, so that is detached first.
  if (state == _PyThreadState_Current) PyEval_SaveThread();
  PyThreadState_Delete(state);
}

}  // namespace zem
