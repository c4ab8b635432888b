// How errors cross between the libraries and Python, in both directions.
#pragma once

#include <string>

#include "common/python/pyref.h"
#include "common/runtime/zemerror.h"

namespace zem {

/// Installs the application layer's converter: a callable that is given an error's pythonequiv()
/// and raises the exception which that text spells.
void pyErrorInit(PyRef converter);

/// Leaves pending the exception that the converter makes of `pythonequiv`, or a RuntimeError if
/// there is no converter or it does not raise; a MemoryError if Python runs out of memory on the
/// way. Needs the interpreter lock. Allocates nothing in C++, so it is safe where memory ran out.
void setPythonError(const char* pythonequiv) noexcept;
inline void setPythonError(const std::string& pythonequiv) { setPythonError(pythonequiv.c_str()); }

/// Throws the pending Python exception, if there is one: one of our errors as its native class, any
/// other as PythonError, with the exception still pending. On a thread whose Python state ends with
/// its hold of the lock (a thread of a parallel loop), it throws a CarriedPythonError instead.
void pythonErrorRelay();

/// Takes over the result of a call from the libraries into Python; for null, relays the exception.
PyRef relayed(PyObject* result);

/// A Python exception that is no longer pending, carried by the C++ exception to another thread.
/// A thread of a parallel loop has a Python state only while it holds the interpreter lock, and
/// that state, with whatever is pending in it, is freed when it lets the lock go. The wrappers of
/// the extension modules leave it pending again on the thread that called them, which is the one
/// that waits for the loop, so Python sees the exception with its own class and message.
class CarriedPythonError : public PythonError {
public:
  /// Takes the calling thread's pending exception.
  CarriedPythonError();
  /// Leaves it pending on the calling thread, in place of any other.
  void restore() const;

private:
  PyRef type_, value_, traceback_;
};

/// Sets a Python exception of that type and throws PythonError. Takes the interpreter lock itself.
[[noreturn]] void throwPythonError(PyObject* type, const std::string& message);

}  // namespace zem
