/*
 * Binds the Refine modifier, made from targets, a criterion and a number, and the functions for
 * refinement rules.
 */
#include "SWIG3D/frame/module.h"
#include "engine/modifiers/refine/refine.h"

namespace zem {

ZEM_MODULE(crefine_mod, m) {
  m.type<Refine>()
      .derives<CSkeletonModifierBase, CSkeletonModifier>()
      .init<RefinementTargets*, RefinementCriterion*, double>();
  // Python passes an int: 0 becomes false, and another value, such as 2 or -1, becomes true.
  m.def("avoidDeadLocks", [](int on) { avoidDeadLocks(on != 0); });
  m.def("clearRuleUsage", clearRuleUsage);
  m.def("printRuleUsage", printRuleUsage);
}

}  // namespace zem
