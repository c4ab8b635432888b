/*
 * Exposes tri6init to Python as the module's single function.
 */
#include "SWIG3D/frame/module.h"
#include "engine/elements/catalogue.h"

namespace zem {

ZEM_MODULE(tri6_mod, m) { m.def("tri6init", tri6init); }

}  // namespace zem
