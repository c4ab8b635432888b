/*
 * Shows the engine's errors to Python as types, each with the argument types that its constructor
 * takes, along with pyErrorInit, which takes a callable. ErrError supplies summary and details;
 * ErrNoProgress is declared in full, with a destructor and a fixed text as its repr.
 */
#include "common/runtime/zemerror.h"

#include "SWIG3D/common/errortype.h"

namespace zem {

ZEM_MODULE(zemerror_mod, m) {
  m.def("pyErrorInit", pyErrorInit, takes<1, Callable>);

  m.type<ErrError>().def("summary", &ErrError::summary).def("details", &ErrError::details);

  errorType<ErrUserError, std::string>(m);
  errorType<ErrSetupError, std::string>(m);
  errorType<ErrInterrupted>(m);
  errorType<ErrResourceShortage, std::string>(m);
  errorType<ErrBoundsError, std::string>(m);
  errorType<ErrBadIndex, int, std::string, int>(m);
  errorType<ErrClickError>(m);
  errorType<ErrProgrammingError, std::string, std::string, int>(m)
      .def("filename", &ErrProgrammingError::filename)
      .def("lineno", &ErrProgrammingError::lineno);

  m.type<ErrNoProgress>()
      .derives<ErrError>()
      .init<>()
      .destructor()
      .def("__repr__", [](const ErrNoProgress&) { return "Progress object not found"; });
}

}  // namespace zem
