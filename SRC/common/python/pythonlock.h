// The interpreter lock. Library code runs without it, and takes it only to touch Python objects.
#pragma once

namespace zem {

/// What releasePyLock needs to undo one acquirePyLock.
struct PyLockToken {
  int interpreterState;
  int cancelState;
  bool madeState;  ///< the thread had no Python state, and the release frees the one made for it
};

/// Makes sure that the calling thread holds the interpreter lock; calls nest. The thread cannot be
/// cancelled until the matching release, since it would take the lock with it.
PyLockToken acquirePyLock();
void releasePyLock(PyLockToken token);

/// Holds the interpreter lock for a scope.
class PyLock {
public:
  PyLock() : token_(acquirePyLock()) {}
  ~PyLock() { releasePyLock(token_); }
  PyLock(const PyLock&) = delete;
  PyLock& operator=(const PyLock&) = delete;

private:
  PyLockToken token_;
};

/// Whether the calling thread holds the interpreter lock.
bool holdsInterpreterLock();

/// Whether the calling thread's Python state was made for the lock that it holds, and ends with
/// it, as on a thread of a parallel loop. An exception left pending there would end with it too.
bool onPassingPythonState();

/// Lets the interpreter lock go for a scope, if the calling thread holds it, so that the threads of
/// a parallel loop can call into Python while this one waits for them.
class PyUnlock {
public:
  PyUnlock();
  ~PyUnlock();
  PyUnlock(const PyUnlock&) = delete;
  PyUnlock& operator=(const PyUnlock&) = delete;

private:
  void* saved_;  ///< the thread's state, or null if it held nothing
};

/// Takes a cancelled thread out of the interpreter, without waiting for the lock: lets the lock go
/// if the thread holds it, and drops its Python thread state. The interpreter finds those states by
/// thread handle, so one left behind would deadlock the next thread that gets the same handle.
/// Does nothing on a thread that has no such state.
void abandonInterpreter();

/// Whether the extension modules let the interpreter lock go around their calls into the libraries.
/// Read and written under that lock.
extern bool threading_enabled;

}  // namespace zem
