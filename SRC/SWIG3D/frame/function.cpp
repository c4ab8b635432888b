#include "SWIG3D/frame/function.h"

#include <cxxabi.h>

#include "common/python/errorbridge.h"
#include "common/python/pythonlock.h"
#include "common/runtime/cancellation.h"
#include "common/runtime/zemerror.h"

namespace zem {

PyObject* Call::tuple() {
  if (arguments_) return arguments_;
  made_ = checked(PyTuple_New(std::ssize(given_)));
  for (std::size_t i = 0; i < given_.size(); ++i) {
    Py_INCREF(given_[i]);
    PyTuple_SET_ITEM(made_.get(), i, given_[i]);
  }
  return arguments_ = made_.get();
}

void Call::enterLibrary() {
  if (threading_enabled) saved_ = PyEval_SaveThread();
}

void Call::leaveLibrary() {
  if (!saved_) return;
  const NoCancellation noCancellation;
  PyEval_RestoreThread(std::exchange(saved_, nullptr));
}

void translateCurrentException() {
  const NoCancellation noCancellation;
  try {
    throw;
  } catch (const CarriedPythonError& error) {
    error.restore();
  } catch (const PythonError&) {  // NOLINT(bugprone-empty-catch)
    // It is pending already.
  } catch (const ErrError& error) {
    setPythonError(error.pythonequiv());
  } catch (...) {
    setPythonError("ErrPyProgrammingError('Caught an unexpected C++ exception!')");
  }
}

PyObject* dispatch(PyObject* self, PyObject* arguments) {
  const std::span given(&PyTuple_GET_ITEM(arguments, 0),
                        static_cast<std::size_t>(PyTuple_GET_SIZE(arguments)));
  return run(*static_cast<const Function*>(PyCObject_AsVoidPtr(self)), given, arguments, nullptr);
}

// A cancellation has no exception object, so its handler binds a reference to null.
__attribute__((no_sanitize("null"))) PyObject* run(const Function& function,
                                                   std::span<PyObject* const> given,
                                                   PyObject* arguments, PyObject* rest) {
  Call call(function, given, arguments, rest);
  try {
    return call.function.invoke(call).release();
  } catch (abi::__forced_unwind&) {
    abandonInterpreter();
    throw;
  } catch (...) {
    call.leaveLibrary();
    translateCurrentException();
    return nullptr;
  }
}

}  // namespace zem
