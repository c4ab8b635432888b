/*
 * Binds the modifiers that fiddle with nodes and the targets that they work on. Python makes a
 * targets object and a criterion, passes both to Anneal or Smooth, and reads energies and counts
 * through the FiddleNodes base. SurfaceSmooth takes a criterion but no targets.
 */
#include "SWIG3D/frame/module.h"
#include "engine/modifiers/fiddlenodes.h"
#include "engine/modifiers/skelmodcriterion.h"

namespace zem {

ZEM_MODULE(cfiddlenodes_mod, m) {
  // The two lambdas take the address of what the getters return by reference, so a pointer to the
  // modifier's own object is converted and not an object by value.
  m.type<FiddleNodes>()
      .derives<CSkeletonModifier, CSkeletonModifierBase>()
      .def("getTargets", [](const FiddleNodes& fiddler) { return &fiddler.getTargets(); })
      .def("getCriterion", [](const FiddleNodes& fiddler) { return &fiddler.getCriterion(); })
      .def("coreProcess", &FiddleNodes::coreProcess)
      .def("getTotalE", &FiddleNodes::getTotalE)
      .def("getDeltaE", &FiddleNodes::getDeltaE)
      .def("getNbad", &FiddleNodes::getNbad)
      .def("getNok", &FiddleNodes::getNok);
  m.type<Anneal>()
      .derives<FiddleNodes, CSkeletonModifier, CSkeletonModifierBase>()
      .init<FiddleNodesTargets&, const CSkelModCriterion&, double, double>();
  m.type<Smooth>()
      .derives<FiddleNodes, CSkeletonModifier, CSkeletonModifierBase>()
      .init<FiddleNodesTargets&, const CSkelModCriterion&, double>();
  m.type<SurfaceSmooth>()
      .derives<FiddleNodes, CSkeletonModifier, CSkeletonModifierBase>()
      .init<const CSkelModCriterion&, double, double>();

  // The base has no constructor here; Python makes one of the six kinds below, which get cleanUp
  // from it.
  m.type<FiddleNodesTargets>().freedByShadow().def("cleanUp", &FiddleNodesTargets::cleanUp);
  m.type<FiddleElementsInGroup>().derives<FiddleNodesTargets>().init<std::string>();
  m.type<FiddleHeterogeneousElements>().derives<FiddleNodesTargets>().init<double>();
  m.type<FiddleSelectedElements>().derives<FiddleNodesTargets>().init<>();
  m.type<NodesInGroup>().derives<FiddleNodesTargets>().init<std::string>();
  m.type<SelectedNodes>().derives<FiddleNodesTargets>().init<>();
  m.type<AllNodes>().derives<FiddleNodesTargets>().init<>();
}

}  // namespace zem
