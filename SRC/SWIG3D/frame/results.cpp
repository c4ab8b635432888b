/*
 * Turns failures of Python's C API into C++ exceptions while results are built, so a partly filled
 * collection is released as the stack unwinds. It also keeps, per thread, the hold that goes with
 * the results being converted.
 */
#include "SWIG3D/frame/results.h"

#include <utility>

#include "common/runtime/zemerror.h"

namespace zem {
namespace {

thread_local const HoldRef* resultsHold = nullptr;

void checkStatus(int status) {
  if (status != 0) throw PythonError();
}

}  // namespace

const HoldRef* holdOfResults() { return resultsHold; }

// Saves the hold in force, so that a nested scope gives it back when it ends; scopes must end in
// reverse order.
ResultsGoWith::ResultsGoWith(const HoldRef* hold) : outer_(std::exchange(resultsHold, hold)) {}

ResultsGoWith::~ResultsGoWith() { resultsHold = outer_; }

PyRef none() {
  // steal() takes over a reference, so one must be added first.
  Py_INCREF(Py_None);
  return PyRef::steal(Py_None);
}

PyRef pointerString(const void* address, std::string_view typeString) {
  return convertResult(SWIG_MakePtr(address, typeString));
}

PyRef callWith(PyObject* callable, const PyRef& argument) {
  return checked(PyObject_CallFunctionObjArgs(callable, argument.get(), nullptr));
}

void setThisown(PyObject* shadow, bool owned) {
  checkStatus(PyObject_SetAttrString(shadow, "thisown", convertResult(owned).get()));
}

PyRef ToPython<std::string_view>::convert(std::string_view text) {
  return checked(PyString_FromStringAndSize(text.data(), std::ssize(text)));
}

void appendTo(const PyRef& list, const PyRef& item) {
  checkStatus(PyList_Append(list.get(), item.get()));
}

PyRef tupleFrom(const PyRef& list) { return checked(PyList_AsTuple(list.get())); }

PyRef addedTo(PyObject* klass, const PyRef& list) {
  PyRef collection = checked(PyObject_CallObject(klass, nullptr));
  const PyRef add = checked(PyObject_GetAttrString(collection.get(), "add"));
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(list.get()); ++i) {
    // The item is borrowed from the list, which outlives the call; what add returns is checked,
    // then dropped.
    checked(PyObject_CallFunctionObjArgs(add.get(), PyList_GET_ITEM(list.get(), i), nullptr));
  }
  return collection;
}

void setItem(const PyRef& dict, const PyRef& key, const PyRef& value) {
  checkStatus(PyDict_SetItem(dict.get(), key.get(), value.get()));
}

}  // namespace zem
