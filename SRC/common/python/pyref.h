// Counted references to Python objects.
#pragma once

#include <utility>

struct _object;  // NOLINT(bugprone-reserved-identifier): spares most sources Python.h
using PyObject = _object;

namespace zem {

/// One reference to a Python object, or none. It takes the interpreter lock by itself to change the
/// count, so any thread may copy or drop it, even after the interpreter has ended.
class PyRef {
public:
  PyRef() = default;
  PyRef(const PyRef& other) : PyRef(borrow(other.object_)) {}
  PyRef(PyRef&& other) noexcept : object_(other.release()) {}
  PyRef& operator=(PyRef other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~PyRef() {
    if (object_) drop(object_);
  }

  /// Takes over a reference that the caller owns. Null gives an empty PyRef.
  static PyRef steal(PyObject* object) { return PyRef(object); }
  /// Adds a reference of its own. Null gives an empty PyRef.
  static PyRef borrow(PyObject* object);

  PyObject* get() const { return object_; }
  /// Hands the reference to the caller.
  [[nodiscard]] PyObject* release() { return std::exchange(object_, nullptr); }
  explicit operator bool() const { return object_ != nullptr; }

private:
  explicit PyRef(PyObject* object) : object_(object) {}
  static void drop(PyObject* object);

  PyObject* object_ = nullptr;
};

/// Takes over the result of a call of the interpreter; for null, throws PythonError.
PyRef checked(PyObject* result);

/// An attribute of a module of the application layer, looked up at its first use and then kept.
class PythonName {
public:
  constexpr PythonName(const char* module, const char* name) : module_(module), name_(name) {}

  /// A borrowed reference. A failed lookup throws PythonError and is tried again the next time.
  /// Needs the interpreter lock.
  PyObject* get();

private:
  const char* module_;
  const char* name_;
  PyObject* object_ = nullptr;
};

}  // namespace zem
