#include "SWIG3D/frame/function.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <typeinfo>

#include <cxxabi.h>

#include "common/python/errorbridge.h"
#include "common/python/pythonlock.h"
#include "common/runtime/cancellation.h"
#include "common/runtime/holdkeys.h"
#include "common/runtime/parallel.h"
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

/// Whether the system refused for want of something that it may have again later: a task, memory,
/// descriptors, room on a disk.
bool isShortage(const std::error_code& code) {
  const std::error_condition condition = code.default_error_condition();
  if (condition.category() != std::generic_category()) return false;
  switch (condition.value()) {
    case EAGAIN:
    case ENOMEM:
    case EMFILE:
    case ENFILE:
    case ENOSPC:
    case EDQUOT:
    case ENOBUFS: return true;
    default: return false;
  }
}

/// The name of the type of the exception being handled, as the source spells it.
std::string currentTypeName() {
  const std::type_info* const type = abi::__cxa_current_exception_type();
  if (!type) return "unknown type";
  int status = 0;
  const std::unique_ptr<char, void (*)(void*)> readable(
      abi::__cxa_demangle(type->name(), nullptr, nullptr, &status), std::free);
  return status == 0 && readable ? readable.get() : type->name();
}

/// " for doing", or nothing.
std::string forDoing(std::string_view doing) {
  return doing.empty() ? std::string() : " for " + std::string(doing);
}

/// The native error that stands for an exception of the standard library or of no class of the
/// libraries, which is being handled: what the system or a container could not give is a shortage,
/// a file that could not be had the user's error, and the rest a fault of the libraries. Each keeps
/// what the exception says and, where that does not tell it, its type.
void throwAsNativeError(std::string_view doing) {
  try {
    throw;
  } catch (const std::filesystem::filesystem_error& error) {
    if (isShortage(error.code())) {
      throw ErrResourceShortage("Not enough system resources" + forDoing(doing) + ": " +
                                error.what());
    }
    throw ErrUserError(error.what());
  } catch (const std::system_error& error) {
    // Among them, a thread that could not start.
    if (isShortage(error.code())) {
      throw ErrResourceShortage("Not enough system resources" + forDoing(doing) + ": " +
                                error.what());
    }
    throw ErrProgrammingError("std::system_error" + forDoing(doing) + ": " + error.what());
  } catch (const std::length_error& error) {
    // A size beyond what a container can hold.
    throw ErrResourceShortage("Too large a size" + forDoing(doing) + ": " + error.what());
  } catch (const std::runtime_error& error) {
    // Among them oneTBB's, when it cannot start a thread for a loop that nothing else guarded.
    try {
      rethrowLoopFailure(error);
    } catch (const std::runtime_error&) {  // NOLINT(bugprone-empty-catch)
      // Not that one.
    }
    throw ErrProgrammingError(currentTypeName() + forDoing(doing) + ": " + error.what());
  } catch (const std::exception& error) {
    // Some, such as std::bad_cast, say no more than their type.
    const std::string type = currentTypeName(), what = error.what();
    throw ErrProgrammingError(type + forDoing(doing) + (what == type ? "" : ": " + what));
  } catch (...) {
    throw ErrProgrammingError("An exception of type " + currentTypeName() + forDoing(doing));
  }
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
      try {
        throwAsNativeError(doing);
      } catch (const ErrError& error) {
        setPythonError(error.pythonequiv());
      }
    }
  } catch (...) {
    // The error's text took memory that was not there.
    PyErr_NoMemory();
  }
}

void frame::throwNoLongerExists(const void* address, std::string_view typeString) {
  throw ErrProgrammingError(
      concat("The object ", SWIG_MakePtr(address, typeString), " no longer exists"));
}

void frame::freeHeld(const HoldRef& hold, unsigned parts, std::function<void()> free) {
  if (!hold) {
    free();
  } else if (!hold->freeAfterStep(currentChain(), parts, free)) {
    dropHeld(hold, std::move(free));
  }
}

void frame::throwMadeByHand(std::string_view text) {
  throw ErrProgrammingError(concat("The object ", text,
                                   " was not handed out by a call: a part's pointer string "
                                   "cannot be written by hand"));
}

void frame::throwMadeByHand(PyObject* object) {
  // A shadow's text is its "this", read as an attribute: its repr may call into the libraries.
  const PyRef text = PyString_Check(object) ? PyRef::borrow(object)
                                            : PyRef::steal(PyObject_GetAttrString(object, "this"));
  if (!text || !PyString_Check(text.get())) {
    PyErr_Clear();
    throwMadeByHand(std::string_view("?"));
  }
  throwMadeByHand(std::string_view(PyString_AS_STRING(text.get()), PyString_GET_SIZE(text.get())));
}

void frame::pauseForHolds() {
  bool stopped = false;
  {
    const NoCancellation noCancellation;
    const PyGILState_STATE state = PyGILState_Ensure();
    // Only the main thread sees a Ctrl-C here.
    if (PyErr_CheckSignals() != 0) {
      PyGILState_Release(state);
      throw PythonError();
    }
    PyObject* const module = PyImport_ImportModule("radare.common.stopping");
    PyObject* const answer =
        module ? PyObject_CallMethod(module, const_cast<char*>("stopped"), nullptr) : nullptr;
    stopped = answer && PyObject_IsTrue(answer) == 1;
    Py_XDECREF(answer);
    Py_XDECREF(module);
    PyErr_Clear();
    PyGILState_Release(state);
  }
  if (stopped) throw ErrInterrupted();
}

void frame::waitForOthers() {
  waitForHolds(0.05);
  pauseForHolds();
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
  const LibraryCall inLibrary;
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
