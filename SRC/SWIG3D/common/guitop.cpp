/*
 * Lets Python store and fetch the main loop.
 */
#include "SWIG3D/frame/module.h"
#include "common/runtime/processcontext.h"

namespace zem {

ZEM_MODULE(guitop_mod, m) {
  m.def("getMainLoop", getMainLoop);
  m.def("setMainLoop", setMainLoop);
}

}  // namespace zem
