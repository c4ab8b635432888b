/*
 * Turns Python objects into native pointers, numbers, strings and file names, and raises an error
 * for what does not fit. Both pointer and handOver look up the address through pointerOrNull and
 * add their own rule on null. A transfer of ownership takes two steps: handOver gets the address
 * before the call, and giveUp follows once the call has returned.
 */
#include "SWIG3D/frame/arguments.h"

#include "SWIG3D/frame/function.h"
#include "common/runtime/zemerror.h"

namespace zem {
namespace {

[[noreturn]] void refuse(const Argument& argument, std::string_view expectedType) {
  throwPythonError(PyExc_TypeError,
                   concat("Type error in argument ", argument.position, " of ",
                          argument.function.name, ". Expected ", expectedType, "."));
}

}  // namespace

void* Argument::pointerOrNull(std::string_view expectedType, PointerUse use) const {
  // An empty optional means that the object did not convert, while an optional that holds null is
  // a valid null pointer, so only the first is refused here.
  const std::optional<void*> address = SWIG_GetPtrObj(object, expectedType, use);
  if (!address) refuse(*this, expectedType);
  return *address;
}

void* Argument::pointer(std::string_view expectedType) const {
  void* const address = pointerOrNull(expectedType);
  if (!address) refuse(*this, expectedType);
  return address;
}

void* Argument::handOver(std::string_view expectedType, bool nullAllowed) const {
  void* const address = pointerOrNull(expectedType, PointerUse::free);
  if (!address) {
    if (nullAllowed) return nullptr;
    refuse(*this, expectedType);
  }
  return address;
}

void Argument::giveUp() const {
  // None handed over no object, so there is no ownership to end.
  if (object == Py_None) return;
  surrender(object);
  // A pointer string is not a shadow, so it has no ownership flag to clear.
  if (!PyString_Check(object)) setThisown(object, false);
}

long integerFrom(PyObject* object) {
  // As the interpreter's parser does for an int argument, a float is refused, even 2.0.
  if (PyFloat_Check(object)) throwTypeError("integer argument expected, got float");
  const long value = PyInt_AsLong(object);
  // -1 is both a valid value and the mark of failure. For the int -1 no error is pending, so it is
  // returned as it is.
  if (value == -1 && PyErr_Occurred()) throw PythonError();
  return value;
}

double floatFrom(PyObject* object) {
  const double value = PyFloat_AsDouble(object);
  if (value == -1 && PyErr_Occurred()) throw PythonError();
  return value;
}

std::string stringFrom(PyObject* object) {
  char* text;
  // With a null length pointer, this call refuses a string with an embedded null byte, so the
  // conversion from text below cannot cut a string short.
  if (PyString_AsStringAndSize(object, &text, nullptr) != 0) throw PythonError();
  return text;
}

std::string FileName::convert(const Argument& argument) {
  if (!PyUnicode_Check(argument.object)) return stringFrom(argument.object);
  const char* const encoding =
      Py_FileSystemDefaultEncoding ? Py_FileSystemDefaultEncoding : "utf-8";
  const PyRef encoded =
      PyRef::steal(PyUnicode_AsEncodedString(argument.object, encoding, "strict"));
  if (encoded) return stringFrom(encoded.get());
  // The failed encoding left an exception pending, which must be cleared before more Python code
  // runs for the repr.
  PyErr_Clear();
  const PyRef name = checked(PyObject_Repr(argument.object));
  throw ErrUserError(
      concat("The file name ", stringFrom(name.get()), " cannot be written in ", encoding));
}

PyRef attributeOf(PyObject* object, const char* name) {
  return checked(PyObject_GetAttrString(object, name));
}

void throwTypeError(const char* message) { throwPythonError(PyExc_TypeError, message); }

PyRef Callable::convert(const Argument& argument) {
  if (!PyCallable_Check(argument.object)) throwTypeError("Need a callable object!");
  return PyRef::borrow(argument.object);
}

}  // namespace zem
