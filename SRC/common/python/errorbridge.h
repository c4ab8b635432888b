// How errors cross between the libraries and Python, in both directions.
#pragma once

#include <string>

#include "common/python/pyref.h"

namespace zem {

/// Installs the application layer's converter: a callable that is given an error's pythonequiv()
/// and raises the exception which that text spells.
void pyErrorInit(PyRef converter);

/// Leaves pending the exception that the converter makes of `pythonequiv`, or a RuntimeError if
/// there is no converter or it does not raise. Needs the interpreter lock.
void setPythonError(const std::string& pythonequiv);

/// Throws the pending Python exception, if there is one: one of our errors as its native class, any
/// other as PythonError, with the exception still pending.
void pythonErrorRelay();

/// Takes over the result of a call from the libraries into Python; for null, relays the exception.
PyRef relayed(PyObject* result);

/// A pending Python exception, moved off the thread that raised it. It belongs to a thread state,
/// and a thread of a parallel loop has one only while it calls into Python.
class CarriedPythonError {
public:
  /// Takes the calling thread's pending exception.
  CarriedPythonError();
  /// Leaves it pending on the calling thread, and throws PythonError.
  [[noreturn]] void raise() const;

private:
  PyRef type_, value_, traceback_;
};

/// Sets a Python exception of that type and throws PythonError. Takes the interpreter lock itself.
[[noreturn]] void throwPythonError(PyObject* type, const std::string& message);

}  // namespace zem
