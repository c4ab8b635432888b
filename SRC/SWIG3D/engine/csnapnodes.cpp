/*
 * Binds the modifier that snaps nodes and the kinds of targets it can work on. Python builds a
 * SnapNodes from one of the targets and a criterion, applies it through the inherited modifier
 * interface and then reads getNumSnapped.
 */
#include "SWIG3D/frame/module.h"
#include "engine/modifiers/skelmodcriterion.h"
#include "engine/modifiers/snap/snapnodes.h"

namespace zem {

ZEM_MODULE(csnapnodes_mod, m) {
  m.type<SnapNodes>()
      .derives<CSkeletonModifierBase, CSkeletonModifier>()
      .init<SnapNodeTargets&, const CSkelModCriterion&>()
      .def("getNumSnapped", &SnapNodes::getNumSnapped);
  m.type<SnapNodeTargets>().freedByShadow();
  m.type<SnapAll>().derives<SnapNodeTargets>().init<>();
  m.type<SnapSelected>().derives<SnapNodeTargets>().init<>();
  m.type<SnapHeterogenous>().derives<SnapNodeTargets>().init<double>();
}

}  // namespace zem
