/*
 * Registers the skeleton selection couriers with Python. Apart from IntersectionCourier, each goes
 * through the helper courier, which builds the constructor from the Parameters tuple that the
 * courier type declares. Where a parameter needs its own conversion, a tag gives the argument's
 * position and the converter. Selecting, deselecting and toggling are bound once, on the shared
 * base class.
 */
#include "SWIG3D/engine/trackerconversions.h"
#include "engine/material/materialcouriers.h"
#include "engine/skeleton/couriers/derivedcouriers.h"
#include "engine/skeleton/couriers/skeletoncouriers.h"

namespace zem {
namespace {

/// All that an iterator yields. A list is not one.
struct ObjectIterator {
  static std::vector<CSkeletonSelectable*> convert(const Argument& argument) {
    // PyIter_Check asks for an iterator, so a generator or iter(objects) passes, while a list or
    // tuple itself raises the type error.
    if (!PyIter_Check(argument.object)) {
      throwTypeError("Error in CSkeletonSelectableVector* typemap. Python iterable required.");
    }
    // The conversion uses the iterator up, so a second courier needs a fresh one.
    return convertItems<ShadowObject, courierrule::Objects>(argument);
  }
};

/// new_X(skeleton, the parameters of its rule, children's trackers, parents' trackers)
template <class Courier>
void courier(Module& m, std::string_view name, auto... tags) {
  // The lambda is there to unpack the tuple's types into P. type_identity carries the tuple type
  // without constructing a tuple, so the parameters may be references or types with no default
  // constructor.
  [&]<class... P>(std::type_identity<std::tuple<P...>>) {
    using Trackers = CSelectionTrackerVector;
    // The skeleton is argument 1, so the rule's own parameters start at 2. With Parameters of
    // tuple<int, double>, the constructor takes a skeleton, an int, a double and two tracker
    // vectors, and a tag for the double would use position 3. The tags must follow any change in
    // the order of Parameters.
    m.type<Courier>(name)
        .template derives<SkeletonSelectionCourier>()
        .template init<const CSkeletonBase&, P..., Trackers, Trackers>(tags...);
  }(std::type_identity<typename Courier::Parameters>());
}

}  // namespace

ZEM_MODULE(skeletonselectioncourier_mod, m) {
  // The base has no constructor bound, so Python makes one of the couriers below and calls these
  // methods on it.
  m.type<SkeletonSelectionCourier>()
      .destructor()
      // Each changes the flags of the skeleton's objects.
      .def("select", &SkeletonSelectionCourier::select, takes<1, Changing<Hold::skeletons>>)
      .def("deselect", &SkeletonSelectionCourier::deselect, takes<1, Changing<Hold::skeletons>>)
      .def("toggle", &SkeletonSelectionCourier::toggle, takes<1, Changing<Hold::skeletons>>);

  // Registered without the helper, since it is made from a tracker and another courier and takes
  // neither a skeleton nor tracker vectors.
  m.type<IntersectionCourier>()
      .derives<SkeletonSelectionCourier>()
      .init<const CSelectionTracker&, SkeletonSelectionCourier&>();

  courier<SingleObjectCourier>(m, "SingleObjectCourier");
  // Argument 2 must be an iterator of skeleton objects, which ObjectIterator turns into a vector
  // of pointers.
  courier<StupidCourier>(m, "StupidCourier", takes<2, ObjectIterator>);
  courier<SkeletonGroupCourier>(m, "SkeletonGroupCourier");

  courier<AllNodesCourier>(m, "AllNodesCourier");
  courier<NodesFromSegmentsCourier>(m, "NodesFromSegmentsCourier");
  // EnumName converts argument 2, the first after the skeleton, from a Python enum object. The
  // other couriers with this tag have their enum in the same place.
  courier<NodesFromFacesCourier>(m, "NodesFromFacesCourier", takes<2, EnumName>);
  courier<NodesFromElementsCourier>(m, "NodesFromElementsCourier", takes<2, EnumName>);
  courier<ExpandNodeSelectionCourier>(m, "ExpandNodeSelectionCourier");
  courier<PointBoundaryCourier>(m, "PointBoundaryCourier");
  courier<InternalBoundaryNodesCourier>(m, "InternalBoundaryNodesCourier");

  courier<AllSegmentsCourier>(m, "AllSegmentsCourier");
  courier<SegmentsFromNodesCourier>(m, "SegmentsFromNodesCourier");
  courier<SegmentsFromFacesCourier>(m, "SegmentsFromFacesCourier", takes<2, EnumName>);
  courier<SegmentsFromElementsCourier>(m, "SegmentsFromElementsCourier", takes<2, EnumName>);
  courier<SegmentHomogeneityCourier>(m, "SegmentHomogeneityCourier");
  courier<RandomSegmentCourier>(m, "RandomSegmentCourier");
  courier<EdgeBoundaryCourier>(m, "EdgeBoundaryCourier");
  courier<InternalBoundarySegmentsCourier>(m, "InternalBoundarySegmentsCourier");

  // Of the face couriers, FacesFromElementsCourier alone needs the enum tag.
  courier<AllFacesCourier>(m, "AllFacesCourier");
  courier<FacesFromNodesCourier>(m, "FacesFromNodesCourier");
  courier<FacesFromSegmentsCourier>(m, "FacesFromSegmentsCourier");
  courier<FacesFromElementsCourier>(m, "FacesFromElementsCourier", takes<2, EnumName>);
  courier<FaceBoundaryCourier>(m, "FaceBoundaryCourier");
  courier<InternalBoundaryFacesCourier>(m, "InternalBoundaryFacesCourier");

  // Of the element couriers, ExpandElementSelectionCourier alone needs the enum tag; the others
  // use the default conversions of their parameters.
  courier<AllElementsCourier>(m, "AllElementsCourier");
  courier<ElementsFromNodesCourier>(m, "ElementsFromNodesCourier");
  courier<ElementsFromSegmentsCourier>(m, "ElementsFromSegmentsCourier");
  courier<ElementsFromFacesCourier>(m, "ElementsFromFacesCourier");
  courier<ExpandElementSelectionCourier>(m, "ExpandElementSelectionCourier", takes<2, EnumName>);
  courier<CategoryElementCourier>(m, "CategoryElementCourier");
  courier<PixelGroupCourier>(m, "PixelGroupCourier");
  courier<MaterialElementCourier>(m, "MaterialElementCourier");
  courier<AnyMaterialElementCourier>(m, "AnyMaterialElementCourier");
  courier<NoMaterialElementCourier>(m, "NoMaterialElementCourier");
  courier<ElementHomogeneityCourier>(m, "ElementHomogeneityCourier");
  courier<ElementShapeEnergyCourier>(m, "ElementShapeEnergyCourier");
  courier<IllegalElementCourier>(m, "IllegalElementCourier");
  courier<SuspectElementCourier>(m, "SuspectElementCourier");
}

}  // namespace zem
