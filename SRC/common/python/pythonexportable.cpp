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

}  // namespace

PyRef PythonExportableBase::makeFace(std::vector<FaceClass>& known, Lending lending) const {
  const PyLock lock;
  const std::string_view module = modulename(), name = classname();
  auto entry = std::ranges::find_if(
      known, [&](const FaceClass& c) { return c.name == name && c.module == module; });
  if (entry == known.end()) {
    FaceClass found{std::string(module), std::string(name), typeStringOf(name), nullptr};
    found.klass = importClass(found.module, found.name + "Ptr");
    if (!found.klass) return {};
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
  PyObject* const face =
      pointer ? PyObject_CallFunctionObjArgs(entry->klass, pointer.get(), nullptr) : nullptr;
  if (!face) std::cerr << "pythonexportable: Failed to instantiate python object\n";
  return PyRef::steal(face);
}

}  // namespace zem
