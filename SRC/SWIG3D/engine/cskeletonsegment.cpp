/*
 * Binds skeleton segments, their oriented form and the sequences that segments are joined into.
 * Python passes a list of segments to sequenceSegments, then asks the SegmentSequence whether it
 * is closed, for its span or projected area, or reverses it.
 */
#include "SWIG3D/engine/skeletonconversions.h"
#include "engine/skeleton/segmentsequence.h"

namespace zem {

ZEM_MODULE(cskeletonsegment_mod, m) {
  using Segment = CSkeletonSegment;
  // getElement accepts a skeleton as its second argument but ignores it. The index alone picks the
  // element, and Python gets the address of that element, not a copy.
  m.type<Segment>()
      .derives<CSkeletonMultiNodeSelectable, CSkeletonSelectable>()
      .repr()
      .def("uiIdentifier", &Segment::getUid)
      .def("get_other_node", &Segment::get_other_node)
      .def("getElement", [](const Segment& s, const CSkeletonBase&, int i) { return &s.getElement(i); })
      .def("length", &Segment::length)
      .def("lengthInVoxelUnits", &Segment::lengthInVoxelUnits)
      .def("lengthInFractionalUnits", &Segment::lengthInFractionalUnits)
      .def("homogeneity", &Segment::homogeneity)
      .def("dominantPixel", &Segment::dominantPixel);

  using Oriented = OrientedCSkeletonSegment;
  m.type<Oriented>()
      .def("get_segment", &Oriented::get_segment)
      .def("getNode", &Oriented::getNode)
      .def("get_direction_vector", &Oriented::get_direction_vector, returns<TupleOf<>>)
      .def("getPointIds", &Oriented::getPointIds)
      .def("getCellType", &Oriented::getCellType, returns<PointerString>);

  // Argument 2 may be None, which arrives as a null pointer.
  m.def("sequenceSegments", sequenceSegments, takes<1, SegmentVector>, nullable<2>);
  m.type<SegmentSequence>()
      .def("closed", &SegmentSequence::closed)
      .def("reverse", &SegmentSequence::reverse)
      .def("span", &SegmentSequence::span)
      .def("projectedArea", &SegmentSequence::projectedArea);

  CSkeletonSegmentIterator::declare(m);
}

}  // namespace zem
