/*
 * Reads attributes and plain values out of Python objects, passing interpreter failures to the
 * error bridge.
 */
#include "common/python/pyvalues.h"

#include <Python.h>

#include <utility>

#include "common/python/errorbridge.h"

namespace zem {
namespace {

/// The interpreter's conversions return -1 for a failure, but also for minus one.
auto unlessFailed(auto result) {
  // An object that holds -1 gets here too, with no exception pending, and its value must still be
  // returned.
  if (result == -1) pythonErrorRelay();
  return result;
}

}  // namespace

PyRef attribute(const PyRef& object, const char* name) {
  return relayed(PyObject_GetAttrString(object.get(), name));
}

std::string textOf(const PyRef& object) {
  char* text = nullptr;
  Py_ssize_t length = 0;
  unlessFailed(PyString_AsStringAndSize(object.get(), &text, &length));
  // Copied by length, so zero bytes inside the str survive.
  return {text, text + length};
}

double floatOf(const PyRef& object) { return unlessFailed(PyFloat_AsDouble(object.get())); }

int intOf(const PyRef& object) {
  const long value = unlessFailed(PyInt_AsLong(object.get()));
  // Where long has 64 bits, 2147483648 converts without a Python error, and the cast would make it
  // -2147483648.
  if (!std::in_range<int>(value)) throwPythonError(PyExc_OverflowError, "integer is out of range");
  return static_cast<int>(value);
}

bool truthOf(const PyRef& object) { return unlessFailed(PyObject_IsTrue(object.get())) != 0; }

}  // namespace zem
