#include "SWIG3D/frame/function.h"

#include <cxxabi.h>

#include "common/python/pythonlock.h"
#include "common/runtime/cancellation.h"
#include "common/runtime/zemerror.h"

namespace zem {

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
  } catch (const PythonError&) {  // NOLINT(bugprone-empty-catch)
    // It is pending already.
  } catch (const ErrError& error) {
    setPythonError(error.pythonequiv());
  } catch (...) {
    setPythonError("ErrPyProgrammingError('Caught an unexpected C++ exception!')");
  }
}

// A cancellation has no exception object, so its handler binds a reference to null.
__attribute__((no_sanitize("null"))) PyObject* dispatch(PyObject* self, PyObject* arguments) {
  Call call(*static_cast<const Function*>(PyCObject_AsVoidPtr(self)), arguments);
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
