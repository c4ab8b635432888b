/*
 * Starts a Python interpreter inside a C++ test program, and lets tests read the exception that
 * library code left pending. startPython ends by giving up the interpreter lock, which
 * pendingException takes again for its own calls.
 */
#include "support/embeddedpython.h"

#include <Python.h>

#include <stdexcept>

#include "common/python/pyref.h"
#include "common/python/pythonlock.h"

#ifdef __SANITIZE_ADDRESS__
// The OpenGL driver stays loaded when its display closes, or what its statics hold would seem
// leaked.
extern "C" int dlclose(void*) { return 0; }
#endif

namespace zem {

void startPython() {
  // Must come before the initialization, which derives Python's paths from this name.
  Py_SetProgramName(const_cast<char*>(PYTHON_EXECUTABLE));
  // The 0 keeps Python from installing its signal handlers.
  Py_InitializeEx(0);
  PyEval_InitThreads();
  constexpr const char* script =
      "import sys\n"
      "sys.argv = ['embedded']\n"
      "sys.path.insert(0, r'''" PYTHON_PACKAGES
      "''')\n"
      "import radare\n"
      "radare.start()\n";
  if (PyRun_SimpleString(script) != 0) throw std::runtime_error("radare.start() failed");
  PyEval_SaveThread();
}

std::pair<std::string, std::string> pendingException() {
  const PyLock lock;
  PyObject *type, *value, *traceback;
  PyErr_Fetch(&type, &value, &traceback);
  if (!type) return {};
  // Done before the references are taken over, because it may replace all three.
  PyErr_NormalizeException(&type, &value, &traceback);
  const PyRef held[] = {PyRef::steal(type), PyRef::steal(value), PyRef::steal(traceback)};
  const PyRef text = PyRef::steal(PyObject_Str(value));
  return {reinterpret_cast<PyTypeObject*>(type)->tp_name, PyString_AsString(text.get())};
}

}  // namespace zem
