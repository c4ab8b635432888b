#include "common/python/pythonexportable.h"

#include <Python.h>

#include <algorithm>
#include <iostream>

#include "common/python/pointerstring.h"
#include "common/python/pythonlock.h"

namespace zem {
namespace {

/// A new reference, or null with the failure reported and its exception pending.
PyObject* importClass(const std::string& moduleName, const std::string& className) {
  const PyRef module = PyRef::steal(PyImport_ImportModule(moduleName.c_str()));
  if (!module) {
    std::cerr << "pythonexportable: Failed to import module " << moduleName << '\n';
    return nullptr;
  }
  PyObject* const klass = PyObject_GetAttrString(module.get(), className.c_str());
  if (!klass) {
    std::cerr << "pythonexportable: Failed to import class " << className << " from module "
              << moduleName << '\n';
  }
  return klass;
}

/// Whether an instance of the class is made as the shadows' base class makes one: by object's
/// __new__, then the base's __init__, which only stores the pointer string as "this". Such a face
/// is made without that Python function, which would cost more than the rest of the face.
bool initialisedAsShadow(PyObject* klass) {
  static PyObject* const init = PyString_InternFromString("__init__");
  static PyObject* const self = PyString_InternFromString("this");
  const PyRef shadow = PyRef::steal(importClass("radare.shadow", "Shadow"));
  if (!shadow) {
    PyErr_Clear();
    return false;
  }
  auto* const type = reinterpret_cast<PyTypeObject*>(klass);
  return PyType_Check(klass) &&
         PyType_IsSubtype(type, reinterpret_cast<PyTypeObject*>(shadow.get())) &&
         type->tp_new == PyBaseObject_Type.tp_new && type->tp_setattro == PyObject_GenericSetAttr &&
         type->tp_dictoffset != 0 && _PyType_Lookup(type, self) == nullptr &&
         _PyType_Lookup(type, init) ==
             _PyType_Lookup(reinterpret_cast<PyTypeObject*>(shadow.get()), init);
}

/// A new instance of the class, given the pointer string.
PyObject* instantiate(PyObject* klass, bool plain, PyObject* pointer) {
  if (!plain) return PyObject_CallFunctionObjArgs(klass, pointer, nullptr);
  static PyObject* const self = PyString_InternFromString("this");
  static PyObject* const none = PyTuple_New(0);
  auto* const type = reinterpret_cast<PyTypeObject*>(klass);
  PyObject* const face = type->tp_new(type, none, nullptr);
  if (face && PyObject_GenericSetAttr(face, self, pointer) < 0) {
    Py_DECREF(face);
    return nullptr;
  }
  return face;
}

}  // namespace

PyRef PythonExportableBase::makeFace(std::vector<FaceClass>& known, Lending lending) const {
  const PyLock lock;
  const std::string_view module = modulename(), name = classname();
  auto entry = std::ranges::find_if(
      known, [&](const FaceClass& c) { return c.name == name && c.module == module; });
  if (entry == known.end()) {
    FaceClass found{std::string(module), std::string(name), typeStringOf(name), nullptr, false};
    found.klass = importClass(found.module, found.name + "Ptr");
    if (!found.klass) return {};
    found.plain = initialisedAsShadow(found.klass);
    entry = known.insert(known.end(), std::move(found));
  }

  PyRef pointer;
  try {
    // A live pointer string, if the object can tell when it is freed.
    pointer = pointerStringFor(faceAddress(), entry->typeString,
                               dynamic_cast<const WeakTarget*>(this), lending);
  } catch (const PythonError&) {
    return {};
  }
  PyObject* const face = pointer ? instantiate(entry->klass, entry->plain, pointer.get()) : nullptr;
  if (!face) std::cerr << "pythonexportable: Failed to instantiate python object\n";
  return PyRef::steal(face);
}

}  // namespace zem
