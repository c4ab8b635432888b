#include "SWIG3D/frame/function.h"

#include <array>
#include <new>
#include <string_view>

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

namespace {

/// The Python text of the shortage of memory while doing that, made without taking memory: the
/// allocation that failed may have been a small one, and the next would fail too.
void setMemoryShortage(std::string_view doing) noexcept {
  constexpr std::string_view head = "ErrResourceShortage('Not enough memory";
  constexpr std::string_view link = " for ", tail = "')";
  std::array<char, 256> text{};
  std::size_t size = head.copy(text.data(), head.size());
  if (!doing.empty()) {
    size += link.copy(text.data() + size, link.size());
    for (const char c : doing) {
      if (size + 2 + tail.size() >= text.size()) break;  // an escaped character, the tail, a null
      if (c == '\\' || c == '\'') text[size++] = '\\';
      text[size++] = c;
    }
  }
  tail.copy(text.data() + size, tail.size());
  setPythonError(text.data());
}

}  // namespace

void translateCurrentException(std::string_view doing) noexcept {
  const NoCancellation noCancellation;
  try {
    try {
      throw;
    } catch (const CarriedPythonError& error) {
      error.restore();
    } catch (const PythonError&) {  // NOLINT(bugprone-empty-catch)
      // It is pending already.
    } catch (const ErrError& error) {
      setPythonError(error.pythonequiv());
    } catch (const std::bad_alloc&) {
      // The converter makes a native error too, and memory for it may run out as well.
      static thread_local bool translatingShortage = false;
      if (translatingShortage) {
        PyErr_NoMemory();
      } else {
        translatingShortage = true;
        setMemoryShortage(doing);
        translatingShortage = false;
      }
    } catch (...) {
      setPythonError("ErrPyProgrammingError('Caught an unexpected C++ exception!')");
    }
  } catch (...) {
    // The error's text took memory that was not there.
    PyErr_NoMemory();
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
    translateCurrentException(call.function.name);
    return nullptr;
  }
}

}  // namespace zem
