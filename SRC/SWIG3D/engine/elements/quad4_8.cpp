/*
 * Exposes quad4_8init to Python as the module's single function.
 */
#include "SWIG3D/frame/module.h"
#include "engine/elements/catalogue.h"

namespace zem {

ZEM_MODULE(quad4_8_mod, m) { m.def("quad4_8init", quad4_8init); }

}  // namespace zem
