// The object `cvar` of a module, whose attributes are native variables.
#pragma once

#include <functional>
#include <string>

#include "common/python/pyref.h"

namespace zem {

/// Both functions run under the interpreter lock, and fail by throwing.
struct Variable {
  std::string name;
  std::function<PyRef()> read;
  std::function<void(PyObject*)> write;  ///< empty if it is read-only
  std::string type;                      ///< in C, for the complaint about a value that is refused
};

/// A variable object without entries.
PyRef SWIG_newvarlink();
void SWIG_addvarlink(PyObject* varlink, Variable variable);

}  // namespace zem
