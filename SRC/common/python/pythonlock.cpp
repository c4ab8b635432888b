#include "common/python/pythonlock.h"

#include <Python.h>

#include <pthread.h>

namespace zem {

bool threading_enabled = true;

PyLockToken acquirePyLock() {
  PyLockToken token{};
  pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &token.cancelState);
  token.interpreterState = PyGILState_Ensure();
  return token;
}

void releasePyLock(PyLockToken token) {
  PyGILState_Release(static_cast<PyGILState_STATE>(token.interpreterState));
  pthread_setcancelstate(token.cancelState, nullptr);
}

}  // namespace zem
