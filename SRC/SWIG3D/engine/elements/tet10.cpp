/*
 * Exposes tet10_4init to Python as the module's single function.
 */
#include "SWIG3D/frame/module.h"
#include "engine/elements/catalogue.h"

namespace zem {

ZEM_MODULE(tet10_mod, m) { m.def("tet10_4init", tet10_4init); }

}  // namespace zem
