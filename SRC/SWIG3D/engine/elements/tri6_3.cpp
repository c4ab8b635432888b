/*
 * Exposes tri6_3init to Python as the module's single function.
 */
#include "SWIG3D/frame/module.h"
#include "engine/elements/catalogue.h"

namespace zem {

ZEM_MODULE(tri6_3_mod, m) { m.def("tri6_3init", tri6_3init); }

}  // namespace zem
