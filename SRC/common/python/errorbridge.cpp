/*
 * Translates errors at the border between C++ and Python. Towards Python, the text of an error
 * goes to the stored converter, which raises the exception. Towards C++, the pending exception is
 * fetched and examined: a native error inside it is thrown again, and any other stays pending or
 * travels within the C++ exception.
 */
#include "common/python/errorbridge.h"

#include <Python.h>

#include "common/python/pointerstring.h"
#include "common/python/pythonlock.h"
#include "common/runtime/zemerror.h"

namespace zem {
namespace {

PyRef pyconverter;

/// The native error behind a Python exception; null if it has none.
const ErrError* nativeError(PyObject* exception) {
  static PythonName errorClass("radare.SWIG.common.zemerror", "ErrErrorPtr");
  try {
    if (!PyErr_GivenExceptionMatches(exception, errorClass.get())) return nullptr;
  } catch (const PythonError&) {
    PyErr_Clear();  // Without the application layer no exception is one of ours.
    return nullptr;
  }
  return static_cast<const ErrError*>(SWIG_GetPtrObj(exception, "_ErrError_p").value_or(nullptr));
}

}  // namespace

void pyErrorInit(PyRef converter) {
  const PyLock lock;
  pyconverter = std::move(converter);
}

void setPythonError(const char* pythonequiv) noexcept {
  PyErr_Clear();
  // The local reference keeps the converter alive through its call, even if pyErrorInit() replaces
  // it meanwhile.
  if (const PyRef converter = pyconverter) {
    Py_XDECREF(PyObject_CallFunction(converter.get(), const_cast<char*>("s"), pythonequiv));
  }
  if (!PyErr_Occurred()) PyErr_SetString(PyExc_RuntimeError, pythonequiv);
}

void pythonErrorRelay() {
  const PyLock lock;
  PyObject *type, *value, *traceback;
  PyErr_Fetch(&type, &value, &traceback);
  if (!type) return;
  // A fetched value may still be null or a bare message. Normalizing makes it an instance, which
  // nativeError() needs to look up the attribute.
  PyErr_NormalizeException(&type, &value, &traceback);
  if (const ErrError* error = nativeError(value)) {
    // The Python exception owns the native error, so it must live until the copy is thrown.
    const PyRef fetched[] = {PyRef::steal(type), PyRef::steal(value), PyRef::steal(traceback)};
    error->throw_self();
  }
  PyErr_Restore(type, value, traceback);
  if (onPassingPythonState()) throw CarriedPythonError();
  throw PythonError();
}

PyRef relayed(PyObject* result) {
  // The relay returns only if no exception is pending, and then checked() is given the null.
  if (!result) pythonErrorRelay();
  return checked(result);
}

CarriedPythonError::CarriedPythonError() {
  const PyLock lock;
  PyObject *type, *value, *traceback;
  PyErr_Fetch(&type, &value, &traceback);
  type_ = PyRef::steal(type);
  value_ = PyRef::steal(value);
  traceback_ = PyRef::steal(traceback);
}

void CarriedPythonError::restore() const {
  const PyLock lock;
  // PyErr_Restore takes over a reference to each argument. Releasing copies leaves this object its
  // own, so it can be restored more than once.
  PyErr_Restore(PyRef(type_).release(), PyRef(value_).release(), PyRef(traceback_).release());
}

void throwPythonError(PyObject* type, const std::string& message) {
  const PyLock lock;
  PyErr_SetString(type, message.c_str());
  throw PythonError();
}

}  // namespace zem
