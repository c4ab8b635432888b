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

/// Sets a Python exception of that type and throws PythonError. Takes the interpreter lock itself.
[[noreturn]] void throwPythonError(PyObject* type, const std::string& message);

}  // namespace zem
