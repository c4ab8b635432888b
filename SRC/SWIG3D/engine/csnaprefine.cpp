#include "SWIG3D/frame/module.h"
#include "engine/modifiers/refine/refine.h"

namespace zem {

ZEM_MODULE(csnaprefine_mod, m) {
  // Targets, criterion, the least distance of a new node from the ends in voxels, alpha.
  m.type<SnapRefine>()
      .derives<Refine, CSkeletonModifierBase, CSkeletonModifier>()
      .init<RefinementTargets*, RefinementCriterion*, double, double>();
}

}  // namespace zem
