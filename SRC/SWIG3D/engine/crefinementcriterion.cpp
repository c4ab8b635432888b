/*
 * Binds what tells a refinement where to act: criteria, targets and segment choosers. The three
 * bases have no constructor here, so Python makes the derived kinds only. Who frees an object is
 * stated once, on the base, for criteria, but type by type for targets.
 */
#include "SWIG3D/engine/skeletonconversions.h"
#include "engine/modifiers/refine/refinementtargets.h"

namespace zem {

// The Python names of the three size criteria are spelled out. A specialization has to be declared
// before its first use, so these stand above the code that declares the types.
template <>
inline constexpr std::string_view pythonName<MinimumLength> = "MinimumLength";
template <>
inline constexpr std::string_view pythonName<MinimumArea> = "MinimumArea";
template <>
inline constexpr std::string_view pythonName<MinimumVolume> = "MinimumVolume";

namespace {

// Declares a criterion made from a number and a name, which EnumName converts to a string.
// Positions in init count from the first constructor argument, so 2 is the string; in def the
// object itself is 1.
template <class Criterion>
void minimumSize(Module& m) {
  m.type<Criterion>().template derives<RefinementCriterion>().template init<double, std::string>(
      takes<2, EnumName>);
}

}  // namespace

ZEM_MODULE(crefinementcriterion_mod, m) {
  m.type<RefinementCriterion>().freedByShadow();
  // Not marked freedByShadow, because one of the derived kinds below must not be freed: a new kind
  // of targets has to state its own choice.
  m.type<RefinementTargets>();
  m.type<SegmentChooser>();

  minimumSize<MinimumLength>(m);
  minimumSize<MinimumArea>(m);
  minimumSize<MinimumVolume>(m);
  m.type<Unconditionally>().derives<RefinementCriterion>().init<>();

  m.type<CheckFacesInGroup>().derives<RefinementTargets>().freedByShadow().init<std::string>();
  m.type<CheckSelectedFaces>().derives<RefinementTargets>().freedByShadow().init<>();
  m.type<CheckLongSegments>().derives<RefinementTargets>().freedByShadow().init<double>();
  m.type<CheckSegmentsInGroup>().derives<RefinementTargets>().freedByShadow().init<std::string>();
  m.type<CheckSelectedEdges>().derives<RefinementTargets>().freedByShadow().init<>();
  // The targets take the chooser over, which Python may hand to other targets too: neither is
  // freed. Python frees the other targets that it makes.
  m.type<CheckHeterogeneousEdges>().derives<RefinementTargets>().init<double, SegmentChooser*>();
  m.type<CheckHomogeneity>().derives<RefinementTargets>().freedByShadow().init<double>();
  m.type<CheckSingleElement>().derives<RefinementTargets>().freedByShadow().init<int>();
  m.type<CheckElementsInGroup>().derives<RefinementTargets>().freedByShadow().init<std::string>();
  m.type<CheckSelectedElements>().derives<RefinementTargets>().freedByShadow().init<>();
  m.type<CheckAllElements>().derives<RefinementTargets>().freedByShadow().init<>();

  m.type<FromSelectedElements>().derives<SegmentChooser>().init<>();
  m.type<FromSelectedSegments>().derives<SegmentChooser>().init<>();
  m.type<FromAllSegments>().derives<SegmentChooser>().init<>();
}

}  // namespace zem
