#include "SWIG3D/frame/module.h"
#include "engine/modifiers/cskeletonmodifier.h"
#include "engine/modifiers/skelmodcriterion.h"
#include "engine/modifiers/skelmodtargets.h"
#include "engine/skeleton/cskeletonbase.h"

namespace zem {

ZEM_MODULE(cskeletonmodifier_mod, m) {
  m.type<CSkeletonModifierBase>()
      .init<>()
      .destructor()
      .def("cleanUp", &CSkeletonModifierBase::cleanUp)
      .def("postProcess", &CSkeletonModifierBase::postProcess)
      .def("get_progressbar_type", &CSkeletonModifierBase::get_progressbar_type);
  // The caller owns the result, and gives it up with destroy().
  m.type<CSkeletonModifier>()
      .derives<CSkeletonModifierBase>()
      .def("apply", [](CSkeletonModifier& modifier, CSkeletonBase& skeleton) { return modifier.apply(&skeleton); }, returns<Face>);

  // Python frees the criteria and targets that it makes; the shadow of a modifier keeps those
  // that it was made from.
  m.type<CSkelModCriterion>().freedByShadow().def("getAlpha", &CSkelModCriterion::getAlpha);
  m.type<AverageEnergy>().derives<CSkelModCriterion>().init<double>();
  m.type<Unconditional>().derives<CSkelModCriterion>().init<double>();
  m.type<LimitedAverageEnergy>().derives<CSkelModCriterion>().init<double, double, double>();
  m.type<LimitedUnconditional>().derives<CSkelModCriterion>().init<double, double, double>();

  m.type<CSkelModTargets>().freedByShadow();
  m.type<AllElements>().derives<CSkelModTargets>().init<>();
  m.type<SelectedElements>().derives<CSkelModTargets>().init<>();
  m.type<BadlyShapedElements>().derives<CSkelModTargets>().init<double>();
  m.type<IllegalElements>().derives<CSkelModTargets>().init<>();
  m.type<SuspectElements>().derives<CSkelModTargets>().init<>();
  m.type<SuspectOrIllegalElements>().derives<CSkelModTargets>().init<>();
}

}  // namespace zem
