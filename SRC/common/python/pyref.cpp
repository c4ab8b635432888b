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
  // The last reference to a face runs its __del__, where the handler of a signal that has come,
  // run at the first line, would raise, and Python would drop the exception: a Ctrl-C while the
  // library freed a skeleton's faces was lost. So the handlers run first, and a KeyboardInterrupt
  // is handed back to the interpreter, which raises it in the code that called the library.
  if (PyErr_CheckSignals() < 0) {
    const bool interrupt = PyErr_ExceptionMatches(PyExc_KeyboardInterrupt);
    if (interrupt) {
      PyErr_Clear();
    } else {
      PyErr_WriteUnraisable(object);  // as the destructor would have
    }
    Py_DECREF(object);
    if (interrupt) PyErr_SetInterrupt();
    return;
  }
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
