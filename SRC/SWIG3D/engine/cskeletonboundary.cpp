/*
 * Binds the point, edge and face boundaries of a skeleton, each with an exterior variant. Name,
 * size and removal come from CSkeletonBoundary, and declareKind adds what the three kinds share.
 * It returns the class of the plain kind, to which the module chains the methods that belong to
 * that kind alone.
 */
#include "engine/skeleton/boundaries/cskeletonboundary.h"

#include "SWIG3D/engine/skeletonconversions.h"

namespace zem {

// The exterior types have their Python names spelled out. These specializations have to be
// declared before the first use of the names, so they stand above declareKind.
template <>
inline constexpr std::string_view pythonName<ExteriorCSkeletonPointBoundary> = "ExteriorCSkeletonPointBoundary";
template <>
inline constexpr std::string_view pythonName<ExteriorCSkeletonEdgeBoundary> = "ExteriorCSkeletonEdgeBoundary";
template <>
inline constexpr std::string_view pythonName<ExteriorCSkeletonFaceBoundary> = "ExteriorCSkeletonFaceBoundary";

namespace {

/// What the three kinds have alike, with the exterior variant.
template <class Boundary>
Class<Boundary> declareKind(Module& m) {
  // The exterior variant lists its plain kind first and then the common base. The methods chained
  // to the returned class are declared on the plain kind only, and the exterior one has them by
  // derivation.
  Class<Boundary> kind = m.type<Boundary>();
  kind.template derives<CSkeletonBoundary>().template init<std::string>().def("map", &Boundary::map);
  m.type<Exterior<Boundary>>().template derives<Boundary, CSkeletonBoundary>().template init<std::string>();
  return kind;
}

using OrientedSegments = ListOf<Shadow<"radare.SWIG.engine.cskeletonsegment">>;
using OrientedFaces = SetOf<Shadow<"radare.SWIG.engine.cskeletonface">>;

}  // namespace

ZEM_MODULE(cskeletonboundary_mod, m) {
  m.type<CSkeletonBoundary>()
      .def("get_name", &CSkeletonBoundary::get_name)
      .def("size", &CSkeletonBoundary::size)
      .def("remove", &CSkeletonBoundary::remove);

  using Points = CSkeletonPointBoundary;
  declareKind<Points>(m)
      .def("getNodes", &Points::getNodes, returns<ObjectSet>)
      .def("hasNode", &Points::hasNode)
      .def("addNode", &Points::addNode)
      .def("appendNodes", &Points::appendNodes, takes<2, NodeVector>)
      .def("removeNodes", &Points::removeNodes, takes<2, NodeVector>);

  using Edges = CSkeletonEdgeBoundary;
  // getSegments and getOrientedSegments are two names for one C++ method, so both list oriented
  // segments; getUnorientedSegments is the one for plain segments.
  declareKind<Edges>(m)
      .def("getSegments", &Edges::getOrientedSegments, returns<OrientedSegments>)
      .def("getOrientedSegments", &Edges::getOrientedSegments, returns<OrientedSegments>)
      .def("getUnorientedSegments", &Edges::getUnorientedSegments, returns<ObjectList>)
      .def("getNodes", &Edges::getNodes, returns<ObjectList>)
      .def("hasSegment", &Edges::hasSegment)
      .def("length", &Edges::length)
      .def("reverse", &Edges::reverse)
      .def("try_appendSegs", &Edges::try_appendSegs, takes<2, SegmentVector>)
      .def("try_removeSegs", &Edges::try_removeSegs, takes<2, SegmentVector>)
      .def("appendSegs", &Edges::appendSegs, takes<2, SegmentVector>)
      .def("removeSegs", &Edges::removeSegs, takes<2, SegmentVector>);

  using Faces = CSkeletonFaceBoundary;
  // The face lists are at position 3, after the boundary and the skeleton. removeFaces needs no
  // skeleton in C++, so its lambda takes one and drops it, which keeps the four calls alike for
  // Python.
  declareKind<Faces>(m)
      .def("getFaces", &Faces::getFaces, returns<OrientedFaces>)
      .def("hasFace", &Faces::hasFace)
      .def("area", &Faces::area)
      .def("reverse", &Faces::reverse)
      .def("try_appendFaces", &Faces::try_appendFaces, takes<3, FaceVector>)
      .def("try_removeFaces", &Faces::try_removeFaces, takes<3, FaceVector>)
      .def("appendFaces", &Faces::appendFaces, takes<3, FaceVector>)
      .def("removeFaces", [](Faces& b, const CSkeletonBase&, FaceSpan faces) { b.removeFaces(faces); }, takes<3, FaceVector>);
}

}  // namespace zem
