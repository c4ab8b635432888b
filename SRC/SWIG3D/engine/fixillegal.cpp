/*
 * Lets Python make a FixIllegal skeleton modifier and read its getNDone and getNGuilty figures.
 */
#include "SWIG3D/frame/module.h"
#include "engine/modifiers/repair.h"

namespace zem {

ZEM_MODULE(fixillegal_mod, m) {
  m.type<FixIllegal>()
      .derives<CSkeletonModifier, CSkeletonModifierBase>()
      .init<>()
      .def("getNDone", &FixIllegal::getNDone)
      .def("getNGuilty", &FixIllegal::getNGuilty);
}

}  // namespace zem
