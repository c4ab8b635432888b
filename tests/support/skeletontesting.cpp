// What Python tests of skeletons share with the C++ ones: zemtest.brokenInvariants(skeleton).
#include "SWIG3D/frame/module.h"
#include "support/skeletonfixtures.h"

namespace zem {

ZEM_MODULE(skeletontesting_mod, m) { m.def("brokenInvariants", brokenInvariants); }

}  // namespace zem
