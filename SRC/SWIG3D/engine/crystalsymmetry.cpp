// The crystal-symmetry tables are built into the engine; this module only loads it.
#include "SWIG3D/frame/module.h"

namespace zem {

ZEM_MODULE(crystalsymmetry_mod, m) {}

}  // namespace zem
