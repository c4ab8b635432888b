/*
 * Gives Python the native debugging calls: debug mode, writes to the debug file, deliberate
 * errors, a leak check. openDebugFile and closeDebugFile do nothing, so a script that brackets its
 * writes with them opens and closes no file.
 */
#include "common/cdebug.h"

#include "SWIG3D/frame/module.h"
#include "common/python/crashreporter.h"
#include "common/runtime/debugfile.h"
#include "common/runtime/processcontext.h"

namespace zem {

ZEM_MODULE(cdebug_mod, m) {
  m.def("setDebugMode", setDebugMode);
  m.def("initDebug", initDebug);

  // Only native code opens and closes the debug file.
  m.def("openDebugFile", [](std::string_view /*name*/) {});
  m.def("closeDebugFile", [] {});
  m.def("writeDebugFile_", writeDebugFile_);

  m.def("throwException", throwException);
  m.def("throwPythonException", throwPythonException);
  m.def("throwPythonCException", throwPythonCException);
  m.def("segfault", segfault);
  m.def("spinCycle", spinCycle);
  m.def("vtkLeakCheck", vtkLeakCheck);
}

}  // namespace zem
