/*
 * Answers Python's questions about the build with fixed values: dimension is 3, each listed option
 * false.
 */
#include "SWIG3D/frame/module.h"

namespace zem {

ZEM_MODULE(config_mod, m) {
  m.def("dimension", [] { return 3; });
  for (const char* option : {"debug", "devel", "enable_segmentation", "enablempi", "hostedService",
                             "no_gui", "petsc", "profiler"}) {
    m.def(option, [] { return false; });
  }
}

}  // namespace zem
