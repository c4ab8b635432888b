#include "SWIG3D/frame/module.h"

namespace zem {

void Module::initialize(const char* name, void (*declare)(Module&)) try {
  PyEval_InitThreads();
  Module module(name);
  declare(module);
} catch (...) {
  translateCurrentException();
}

Module::Module(const char* name)
    : module_(Py_InitModule(name, nullptr)),
      classes_(checked(PyDict_New())),
      signatures_(checked(PyDict_New())) {
  if (!module_) throw PythonError();
  addObject("__classes__", classes_);
  addObject("__signatures__", signatures_);
}

void Module::addFunction(std::unique_ptr<Function> owner, std::string_view className,
                         std::string name) {
  Function& function = *owner.release();
  function.name = std::move(name);
  function.selfType = typeStringOf(className);
  setItem(signatures_, convertResult(function.name),
          convertResult(std::tuple(function.format, function.result.name, function.result.owned)));
  function.format += ':' + function.name;
  function.definition = {function.name.c_str(), dispatch, METH_VARARGS, nullptr};

  const PyRef self = checked(PyCObject_FromVoidPtr(&function, nullptr));
  const PyRef moduleName = attributeOf(module_, "__name__");
  addObject(function.name.c_str(),
            checked(PyCFunction_NewEx(&function.definition, self.get(), moduleName.get())));
}

void Module::alias(const std::string& name, const std::string& existing) {
  setItem(signatures_, convertResult(name),
          checked(PyObject_GetItem(signatures_.get(), convertResult(existing).get())));
  addObject(name.c_str(), attributeOf(module_, existing.c_str()));
}

void Module::addClass(std::string_view name) {
  setItem(classes_, convertResult(name), checked(PyList_New(0)));
}

void Module::addAncestor(std::string_view name, std::string_view ancestor, PointerCast cast) {
  SWIG_RegisterMapping(typeStringOf(ancestor), typeStringOf(name), cast);
  const PyRef ancestors = checked(PyObject_GetItem(classes_.get(), convertResult(name).get()));
  appendTo(ancestors, convertResult(ancestor));
}

void Module::addVariable(Variable variable) {
  if (!variables_) {
    variables_ = SWIG_newvarlink();
    addObject("cvar", variables_);
  }
  SWIG_addvarlink(variables_.get(), std::move(variable));
}

void Module::addObject(const char* name, const PyRef& object) {
  if (PyObject_SetAttrString(module_, name, object.get()) != 0) throw PythonError();
}

}  // namespace zem
