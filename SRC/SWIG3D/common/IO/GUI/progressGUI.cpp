/*
 * Lets Python call `initialize`, the one function this module binds.
 */
#include "common/IO/GUI/progressGUI.h"

#include "SWIG3D/frame/module.h"

namespace zem {

ZEM_MODULE(progressGUI_mod, m) { m.def("initialize", initialize); }

}  // namespace zem
