#include "common/python/pyref.h"

#include <Python.h>

#include "common/python/pythonlock.h"
#include "common/runtime/zemerror.h"

namespace zem {

PyRef PyRef::borrow(PyObject* object) {
  if (!object || !Py_IsInitialized()) return {};
  const PyLock lock;
  Py_INCREF(object);
  return PyRef(object);
}

void PyRef::drop(PyObject* object) {
  if (!Py_IsInitialized()) return;
  const PyLock lock;
  Py_DECREF(object);
}

PyRef checked(PyObject* result) {
  if (!result) throw PythonError();
  return PyRef::steal(result);
}

PyObject* PythonName::get() {
  if (!object_) {
    const PyRef module = checked(PyImport_ImportModule(module_));
    object_ = checked(PyObject_GetAttrString(module.get(), name_)).release();
  }
  return object_;
}

}  // namespace zem
