// How a Python exception raised on a thread that has no Python state of its own, as a thread of a
// parallel loop has none, reaches the thread that waits for that one.
#include "common/python/errorbridge.h"

#include <Python.h>

#include <exception>
#include <thread>

#include "common/python/pythonlock.h"
#include "support/embeddedpython.h"
#include "support/expecterror.h"

namespace zem {
namespace {

/// Runs the Python statement, and relays what it raises.
void run(const char* statement) {
  const PyLock lock;
  PyObject* const globals = PyModule_GetDict(PyImport_AddModule("__main__"));
  relayed(PyRun_String(statement, Py_file_input, globals, globals));
}

/// What run(statement) threw on a thread of its own.
std::exception_ptr thrownElsewhere(const char* statement) {
  std::exception_ptr thrown;
  std::thread([&] {
    try {
      run(statement);
    } catch (...) {
      thrown = std::current_exception();
    }
  }).join();
  return thrown;
}

TEST(ErrorBridge, CarriesAnExceptionOfAPassingThreadStateToTheOneThatRestoresIt) {
  for (const char* kind : {"ValueError", "KeyError"}) {
    const std::string statement = std::string("raise ") + kind + "('at element 7')";
    const std::exception_ptr thrown = thrownElsewhere(statement.c_str());
    ASSERT_TRUE(thrown);
    try {
      std::rethrow_exception(thrown);
    } catch (const CarriedPythonError& error) {
      EXPECT_EQ(pendingException(), std::make_pair(std::string(), std::string()));
      error.restore();
    } catch (...) {
      ADD_FAILURE() << kind << " came as something else";
    }
    const std::string text = std::string(kind) == "KeyError" ? "'at element 7'" : "at element 7";
    EXPECT_EQ(pendingException(), std::make_pair("exceptions." + std::string(kind), text));
  }
}

TEST(ErrorBridge, LeavesAnExceptionPendingOnALastingStateAndThrowsOurErrorsAsThemselves) {
  EXPECT_THROW(
      try { run("raise ValueError('here')"); } catch (const CarriedPythonError&) {
        ADD_FAILURE() << "carried on a thread whose state lasts";
      },
      PythonError);
  EXPECT_EQ(pendingException(),
            std::make_pair(std::string("exceptions.ValueError"), std::string("here")));
  const std::exception_ptr thrown = thrownElsewhere(
      "from radare.SWIG.common import zemerror\nraise zemerror.ErrSetupError('not now')");
  EXPECT_ERROR(std::rethrow_exception(thrown), ErrSetupError, "not now");
}

}  // namespace
}  // namespace zem
