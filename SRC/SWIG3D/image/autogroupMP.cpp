/*
 * Binds the native function autogroup for Python under the same name.
 */
#include "SWIG3D/frame/module.h"
#include "image/autogroup.h"

namespace zem {

ZEM_MODULE(autogroupMP_mod, m) {
  m.def("autogroup", autogroup);
}

}  // namespace zem
