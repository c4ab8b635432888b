/*
 * Makes a Python object whose attributes read and write native variables through stored functions.
 * SWIG_newvarlink creates it empty and SWIG_addvarlink appends entries; attribute access from
 * Python then looks an entry up by name and calls its read or write function. C++ exceptions
 * become Python errors in the two attribute slots, since none may unwind into the interpreter,
 * which is C.
 */
#include "SWIG3D/frame/variables.h"

#include <Python.h>

#include <cstdio>
#include <vector>

#include "SWIG3D/frame/function.h"
#include "common/runtime/zemerror.h"

namespace zem {
namespace {

struct Varlink : PyObject {
  std::vector<Variable> variables;
};

std::vector<Variable>& variablesOf(PyObject* self) {
  return static_cast<Varlink*>(self)->variables;
}

// Searches in the order of addition, so of two entries with the same name the first is found.
const Variable& variableNamed(PyObject* self, std::string_view name) {
  for (const Variable& variable : variablesOf(self)) {
    if (variable.name == name) return variable;
  }
  throwPythonError(PyExc_NameError, concat("C global variable ", name, " not found."));
}

void write(const Variable& variable, PyObject* value) {
  if (!variable.write) {
    throwPythonError(PyExc_TypeError, concat("Variable ", variable.name, " is read-only."));
  }
  try {
    // Python passes null for "del"; the throw leads to the same handler as a refused value, so
    // both end in one TypeError.
    if (!value) throw PythonError();  // a deletion
    variable.write(value);
  } catch (const PythonError&) {
    throwPythonError(PyExc_TypeError,
                     concat("C variable '", variable.name, "'(", variable.type, " )"));
  }
}

PyObject* getAttribute(PyObject* self, char* name) try {
  return variableNamed(self, name).read().release();
} catch (...) {
  translateCurrentException();
  return nullptr;
}

int setAttribute(PyObject* self, char* name, PyObject* value) try {
  write(variableNamed(self, name), value);
  return 0;
} catch (...) {
  translateCurrentException();
  return -1;
}

int print(PyObject* self, std::FILE* file, int /*flags*/) {
  std::string names;
  for (const Variable& variable : variablesOf(self)) {
    names += concat(names.empty() ? "" : ", ", variable.name);
  }
  std::fprintf(file, "Global variables { %s }\n", names.c_str());
  return 0;
}

PyTypeObject makeVarlinkType() {
  PyTypeObject type{};
  type.ob_refcnt = 1;
  type.tp_name = "varlink";
  type.tp_basicsize = sizeof(Varlink);
  type.tp_flags = Py_TPFLAGS_DEFAULT;
  type.tp_dealloc = [](PyObject* self) { delete static_cast<Varlink*>(self); };
  type.tp_getattr = getAttribute;
  type.tp_setattr = setAttribute;
  type.tp_print = print;
  type.tp_repr = [](PyObject*) { return PyString_FromString("<Global variables>"); };
  return type;
}

}  // namespace

PyRef SWIG_newvarlink() {
  static PyTypeObject type = makeVarlinkType();
  if (PyType_Ready(&type) != 0) throw PythonError();
  // PyObject_Init fills in the object header but allocates nothing, so the delete in tp_dealloc
  // matches this new.
  return checked(PyObject_Init(new Varlink, &type));
}

void SWIG_addvarlink(PyObject* varlink, Variable variable) {
  variablesOf(varlink).push_back(std::move(variable));
}

}  // namespace zem
