/*
 * Gives Python the constants IN_PLANE, OUT_OF_PLANE and ALL_INDICES under their C++ names.
 */
#include "SWIG3D/frame/module.h"
#include "engine/tensors/components.h"

namespace zem {

ZEM_MODULE(planarity_mod, m) {
  m.constant("IN_PLANE", IN_PLANE);
  m.constant("OUT_OF_PLANE", OUT_OF_PLANE);
  m.constant("ALL_INDICES", ALL_INDICES);
}

}  // namespace zem
