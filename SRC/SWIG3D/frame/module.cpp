#include "SWIG3D/frame/module.h"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

namespace zem {
namespace {

/// A method of a shadow class, which binds its native function to the object. An instance method
/// of Python's does too, but asks at every call whether the object's class derives from its own;
/// the native function checks its argument anyway. Read from the class, it stays itself, and a
/// call passes the object first.
struct NativeMethod {
  PyObject_HEAD PyObject* function;
  const Function* native;  ///< the function's own, or null for another kind of native function
};

/// A native method bound to an object. A call passes the object and the arguments to the function
/// as they are, where an instance method would copy them into a new tuple.
struct BoundNativeMethod {
  PyObject_HEAD PyObject* function;
  const Function* native;
  PyObject* object;
};

void freeNativeMethod(PyObject* self) {
  Py_XDECREF(reinterpret_cast<NativeMethod*>(self)->function);
  PyObject_Del(self);
}

PyObject* callNativeMethod(PyObject* self, PyObject* arguments, PyObject* keywords) {
  return PyObject_Call(reinterpret_cast<NativeMethod*>(self)->function, arguments, keywords);
}

/// Bound methods that were freed, for reuse: most live for one call, and allocating one for the
/// collector costs more than the rest of binding.
class SpareBoundMethods {
public:
  BoundNativeMethod* take() { return count_ == 0 ? nullptr : spares_[--count_]; }
  /// False if there are enough already.
  bool keep(BoundNativeMethod* bound) {
    if (count_ == spares_.size()) return false;
    spares_[count_++] = bound;
    return true;
  }

private:
  std::array<BoundNativeMethod*, 64> spares_{};
  std::size_t count_ = 0;
};

SpareBoundMethods spareBoundMethods;

void freeBoundNativeMethod(PyObject* self) {
  auto* bound = reinterpret_cast<BoundNativeMethod*>(self);
  PyObject_GC_UnTrack(self);
  Py_DECREF(bound->function);
  Py_DECREF(bound->object);
  if (!spareBoundMethods.keep(bound)) PyObject_GC_Del(self);
}

// The object may hold its own method, as in `shadow.f = shadow.f`.
int visitBoundNativeMethod(PyObject* self, visitproc visit, void* argument) {
  auto* bound = reinterpret_cast<BoundNativeMethod*>(self);
  const int failed = visit(bound->function, argument);
  return failed != 0 ? failed : visit(bound->object, argument);
}

PyObject* callBoundNativeMethod(PyObject* self, PyObject* arguments, PyObject* keywords) {
  const auto& bound = *reinterpret_cast<BoundNativeMethod*>(self);
  const Py_ssize_t count = PyTuple_GET_SIZE(arguments);
  constexpr Py_ssize_t mostOnStack = 7;
  if (bound.native && !keywords && count <= mostOnStack) {
    std::array<PyObject*, mostOnStack + 1> given;  // NOLINT(cppcoreguidelines-pro-type-member-init)
    given[0] = bound.object;
    std::copy_n(&PyTuple_GET_ITEM(arguments, 0), count, given.begin() + 1);
    return run(*bound.native, std::span(given).first(count + 1), nullptr, arguments);
  }
  PyObject* const withObject = PyTuple_New(count + 1);
  if (withObject == nullptr) return nullptr;
  Py_INCREF(bound.object);
  PyTuple_SET_ITEM(withObject, 0, bound.object);
  for (Py_ssize_t i = 0; i < count; ++i) {
    Py_INCREF(PyTuple_GET_ITEM(arguments, i));
    PyTuple_SET_ITEM(withObject, i + 1, PyTuple_GET_ITEM(arguments, i));
  }
  // Keywords take the native function's own path, which refuses them with its own message.
  PyObject* const result =
      bound.native && !keywords
          ? run(*bound.native, std::span(&PyTuple_GET_ITEM(withObject, 0), count + 1), withObject,
                nullptr)
          : PyObject_Call(bound.function, withObject, keywords);
  Py_DECREF(withObject);
  return result;
}

// Equal, as instance methods are, when they bind one function to one object.
PyObject* compareBoundNativeMethods(PyObject* self, PyObject* other, int operation) {
  if (Py_TYPE(other) != Py_TYPE(self) || (operation != Py_EQ && operation != Py_NE)) {
    Py_INCREF(Py_NotImplemented);
    return Py_NotImplemented;
  }
  const auto* a = reinterpret_cast<BoundNativeMethod*>(self);
  const auto* b = reinterpret_cast<BoundNativeMethod*>(other);
  const bool equal = a->object == b->object && a->function == b->function;
  return PyBool_FromLong(static_cast<long>(equal == (operation == Py_EQ)));
}

long hashBoundNativeMethod(PyObject* self) {
  const auto* bound = reinterpret_cast<BoundNativeMethod*>(self);
  const long hash = _Py_HashPointer(bound->object) ^ _Py_HashPointer(bound->function);
  return hash == -1 ? -2 : hash;  // -1 tells of an error
}

PyObject* showBoundNativeMethod(PyObject* self) {
  const auto* bound = reinterpret_cast<BoundNativeMethod*>(self);
  PyObject* const object = PyObject_Repr(bound->object);
  if (object == nullptr) return nullptr;
  PyObject* const text =
      PyString_FromFormat("<bound method %s of %s>",
                          reinterpret_cast<PyCFunctionObject*>(bound->function)->m_ml->ml_name,
                          PyString_AS_STRING(object));
  Py_DECREF(object);
  return text;
}

/// A type that Python code can neither make objects of nor derive from.
template <class Object>
PyTypeObject typeOf(const char* name, destructor free, long flags, const char* doc) {
  PyTypeObject type{};
  type.ob_refcnt = 1;
  type.ob_type = &PyType_Type;
  type.tp_name = name;
  type.tp_basicsize = sizeof(Object);
  type.tp_dealloc = free;
  type.tp_flags = Py_TPFLAGS_DEFAULT | flags;
  type.tp_doc = doc;
  return type;
}

// Its object and function, by the names of an instance method's; its other attributes and its
// __doc__, as those of an instance method, are the function's.
PyObject* attributeOfBoundNativeMethod(PyObject* self, PyObject* name) {
  const auto* bound = reinterpret_cast<BoundNativeMethod*>(self);
  const std::string_view asked = PyString_Check(name) ? PyString_AS_STRING(name) : "";
  PyObject* const part = asked == "__self__" || asked == "im_self"   ? bound->object
                         : asked == "__func__" || asked == "im_func" ? bound->function
                                                                     : nullptr;
  if (part != nullptr) {
    Py_INCREF(part);
    return part;
  }
  if (asked == "__doc__") return PyObject_GetAttr(bound->function, name);
  PyObject* const own = PyObject_GenericGetAttr(self, name);
  if (own != nullptr || !PyErr_ExceptionMatches(PyExc_AttributeError)) return own;
  PyErr_Clear();
  return PyObject_GetAttr(bound->function, name);
}

PyTypeObject boundNativeMethodType = [] {
  PyTypeObject type =
      typeOf<BoundNativeMethod>("boundnativemethod", freeBoundNativeMethod, Py_TPFLAGS_HAVE_GC,
                                "A native method bound to a shadow object.");
  type.tp_call = callBoundNativeMethod;
  type.tp_traverse = visitBoundNativeMethod;
  type.tp_richcompare = compareBoundNativeMethods;
  type.tp_hash = hashBoundNativeMethod;
  type.tp_repr = showBoundNativeMethod;
  type.tp_getattro = attributeOfBoundNativeMethod;
  return type;
}();

PyObject* bindNativeMethod(PyObject* self, PyObject* object, PyObject*) {
  if (object == nullptr) {
    Py_INCREF(self);
    return self;
  }
  const auto& method = *reinterpret_cast<NativeMethod*>(self);
  BoundNativeMethod* bound = spareBoundMethods.take();
  if (bound != nullptr) {
    PyObject_INIT(bound, &boundNativeMethodType);
  } else if (bound = PyObject_GC_New(BoundNativeMethod, &boundNativeMethodType); !bound) {
    return nullptr;
  }
  Py_INCREF(method.function);
  Py_INCREF(object);
  bound->function = method.function;
  bound->native = method.native;
  bound->object = object;
  PyObject_GC_Track(bound);
  return reinterpret_cast<PyObject*>(bound);
}

PyTypeObject nativeMethodType = [] {
  PyTypeObject type = typeOf<NativeMethod>("nativemethod", freeNativeMethod, 0,
                                           "A native function as a method of a shadow class.");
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
  const bool ours = PyCFunction_GET_FUNCTION(function) == dispatch;
  method->native =
      ours ? static_cast<const Function*>(PyCObject_AsVoidPtr(PyCFunction_GET_SELF(function)))
           : nullptr;
  return reinterpret_cast<PyObject*>(method);
}

PyMethodDef nativeMethodFactory{"__method__", newNativeMethod, METH_O, nullptr};

}  // namespace

void Module::initialize(const char* name, void (*declare)(Module&)) try {
  PyEval_InitThreads();
  Module module(name);
  declare(module);
} catch (...) {
  translateCurrentException(name);
}

Module::Module(const char* name)
    : module_(Py_InitModule(name, nullptr)),
      classes_(checked(PyDict_New())),
      signatures_(checked(PyDict_New())) {
  if (!module_) throw PythonError();
  addObject("__classes__", classes_);
  addObject("__signatures__", signatures_);
  if (PyType_Ready(&nativeMethodType) != 0 || PyType_Ready(&boundNativeMethodType) != 0) {
    throw PythonError();
  }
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
  const std::size_t object = function.format.starts_with('|');  // where the object's letter is
  if (function.format.size() > object && function.format[object] == 'O') {
    function.formatAfterObject =
        std::string(function.format).erase(object, 1) + ':' + function.name;
  }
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
