/*
 * Exposes quad8init to Python as the module's single function.
 */
#include "SWIG3D/frame/module.h"
#include "engine/elements/catalogue.h"

namespace zem {

ZEM_MODULE(quad8_mod, m) { m.def("quad8init", quad8init); }

}  // namespace zem
