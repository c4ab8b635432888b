#include "SWIG3D/frame/module.h"

namespace zem {
namespace {

/// A method of a shadow class, which binds its native function to the object. An instance method
/// of Python's does too, but asks at every call whether the object's class derives from its own;
/// the native function checks its argument anyway. Read from the class, it stays itself, and a
/// call passes the object first.
struct NativeMethod {
  PyObject_HEAD PyObject* function;
};

void freeNativeMethod(PyObject* self) {
  Py_XDECREF(reinterpret_cast<NativeMethod*>(self)->function);
  PyObject_Del(self);
}

PyObject* bindNativeMethod(PyObject* self, PyObject* object, PyObject*) {
  PyObject* function = reinterpret_cast<NativeMethod*>(self)->function;
  if (object == nullptr) {
    Py_INCREF(self);
    return self;
  }
  return PyMethod_New(function, object, nullptr);
}

PyObject* callNativeMethod(PyObject* self, PyObject* arguments, PyObject* keywords) {
  return PyObject_Call(reinterpret_cast<NativeMethod*>(self)->function, arguments, keywords);
}

PyTypeObject nativeMethodType = [] {
  PyTypeObject type{};
  type.ob_refcnt = 1;
  type.ob_type = &PyType_Type;
  type.tp_name = "nativemethod";
  type.tp_basicsize = sizeof(NativeMethod);
  type.tp_dealloc = freeNativeMethod;
  type.tp_flags = Py_TPFLAGS_DEFAULT;
  type.tp_doc = "A native function as a method of a shadow class.";
  type.tp_descr_get = bindNativeMethod;
  type.tp_call = callNativeMethod;
  return type;
}();

/// __method__(function): the method of a shadow class that calls the native function.
PyObject* newNativeMethod(PyObject*, PyObject* function) {
  if (!PyCFunction_Check(function)) {
    PyErr_SetString(PyExc_TypeError, "__method__ takes a native function");
    return nullptr;
  }
  auto* method = PyObject_New(NativeMethod, &nativeMethodType);
  if (method == nullptr) return nullptr;
  Py_INCREF(function);
  method->function = function;
  return reinterpret_cast<PyObject*>(method);
}

PyMethodDef nativeMethodFactory{"__method__", newNativeMethod, METH_O, nullptr};

}  // namespace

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
  if (PyType_Ready(&nativeMethodType) != 0) throw PythonError();
  addObject("__method__", checked(PyCFunction_New(&nativeMethodFactory, nullptr)));
}

void Module::addFunction(std::unique_ptr<Function> owner, std::string_view className,
                         std::string name) {
  Function& function = *owner.release();
  function.name = std::move(name);
  function.selfType = typeStringOf(className);
  setItem(signatures_, convertResult(function.name),
          convertResult(std::tuple(function.format, function.result.name, function.result.owned,
                                   function.argumentKinds)));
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
