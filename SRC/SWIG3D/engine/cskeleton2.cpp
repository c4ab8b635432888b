/*
 * Gives Python the skeleton: its state, parts and neighbours, searches by position, homogeneity
 * measures, voxel set boundary tools and named boundaries. The converters at the top turn Python
 * arguments into C++ values or raise a type error. The declare functions then add their methods to
 * one Class object for the base, from which CSkeleton and CDeputySkeleton derive. CSkeleton adds
 * building, the removal and renaming of boundaries, and its deputies; CDeputySkeleton adds the
 * moving of nodes. Both are made through free functions and not through constructors.
 */
#include <vtkDataArray.h>
#include <vtkPoints.h>

#include "common/runtime/holdkeys.h"
#include "SWIG3D/engine/trackerconversions.h"
#include "engine/mesh/meshbuilding.h"
#include "engine/skeleton/adjacency.h"
#include "engine/skeleton/boundaries/boundarytable.h"
#include "engine/skeleton/cdeputyskeleton.h"
#include "engine/skeleton/comparison.h"
#include "engine/skeleton/domainbox.h"
#include "engine/skeleton/gridcreation.h"
#include "engine/skeleton/location.h"
#include "engine/skeleton/sanitycheck.h"
#include "engine/skeleton/skeletonfilter.h"
#include "engine/skeleton/vsbdiagnostics.h"

namespace zem {
namespace {

using Base = CSkeletonBase;

/// Only True itself is true.
struct IsTrue {
  // An identity test, so other truthy values give false and no error: the items True, 1 and 0
  // become true, false and false.
  static bool convert(const Argument& argument) { return argument.object == Py_True; }
};

/// Fills the mesh from the skeleton. A mesh that has no elements or nodes yet is read by no step,
/// so that making one changes only what the skeleton's parts guard; one that has them may be a
/// step's, and is changed whole.
void populate(CSkeletonBase& skeleton, FEMesh& mesh, const MasterElement& master,
              const Material* material) {
  // Both counts have to be zero: a mesh that has nodes but no elements yet already goes through
  // the hold below.
  if (mesh.nelements() == 0 && mesh.nnodes() == 0) {
    populateWithMaterial(skeleton, mesh, master, material);
  } else {
    heldWhile(mesh.microstructureHold(), true,
              [&] { populateWithMaterial(skeleton, mesh, master, material); });
  }
}

using Periodicity = TupleArgument<"Type error in boolDIMArray typemap. Python tuple required.", IsTrue>;
// Named because it is used twice: a bad tuple and a bad item in it raise the same message.
constexpr Text cornersRequired = "Type error in loadElement. Python tuple of 4 Ints required.";

/// The place of a node in the skeleton's list: an int, and not a float, which would be cut to one.
struct NodePlace {
  static constexpr char format = 'i';
  // Python 2 has two integer types, and both are accepted. A bool passes too, as it is a subclass
  // of int: True names place 1.
  static int convert(const Argument& argument) {
    if (!PyInt_Check(argument.object) && !PyLong_Check(argument.object)) {
      throwTypeError(cornersRequired.chars);
    }
    return numberFrom<int>(argument.object);
  }
};

using CornerTuple = TupleArgument<cornersRequired, NodePlace>;
using NodeIndices = SequenceArgument<"Type error in vector<int>* typemap. Python sequence of Ints required.">;

/// An instance of the Python class Arrangement.
struct Arrangement {
  static TetArrangement convert(const Argument& argument) {
    // Built on the first call and kept for the later ones.
    static PythonName klass("radare.SWIG.engine.cskeleton2", "Arrangement");
    const int isInstance = PyObject_IsInstance(argument.object, klass.get());
    // A negative answer means that the check itself raised. That Python error is passed on as it
    // is, and not replaced by the type error below.
    if (isInstance < 0) throw PythonError();
    if (isInstance) {
      // The choice goes by the name attribute of the instance. An Arrangement with another name
      // falls through to the type error, so a new arrangement needs a line of its own here.
      const std::string name = stringFrom(attributeOf(argument.object, "name").get());
      if (name == "middling") return TetArrangement::middling;
      if (name == "moderate") return TetArrangement::moderate;
    }
    throwTypeError("Type error in TetArrangement* typemap.");
  }
};

/// Python can only hold it.
struct ConstCSkeletonElementSet {
  // The pointers are plain ones, so destroying the set frees the list and not the elements in it.
  std::vector<CSkeletonElement*> elements;
};

/// A surface that Python gives up, or null for None, with the complaint of its own.
struct SurrenderedSurface : HandedOverOrNull {
  // Leaves the conversion to HandedOverOrNull and replaces only its Python error, so that the
  // message names the surface. An exception of another type passes through unchanged.
  static OrientedSurface* convert(const Argument& argument) {
    try {
      return HandedOverOrNull::convert<OrientedSurface*>(argument);
    } catch (const PythonError&) {
      throwTypeError("Type error.  Expected _OrientedSurface_p.");
    }
  }
};

/// The stamp that the skeleton answers, which goes with the skeleton or its microstructure,
/// whichever changed last.
LentBy<TimeStamp> timeStampOf(const Base& skeleton) {
  const TimeStamp& stamp = skeleton.getTimeStamp();
  const CMicrostructure& microstructure = skeleton.getMicrostructure();
  // Compares addresses and not values: two stamps may be equal, but only the same object shows who
  // owns it.
  const bool ofMicrostructure = &stamp == &microstructure.getTimeStamp();
  // The stamp is lent by pointer, so it goes out with the liveness of its owner. If the
  // microstructure's stamp were tied to the skeleton, the wrong object's lifetime would be
  // watched.
  return {&stamp, ofMicrostructure ? microstructure.liveness() : skeleton.liveness()};
}

// What these two are given stays usable if the boundary is refused.

auto& makeFromSequence(const Base& skeleton, const std::string& name, SegmentSequence* sequence, bool exterior) {
  // A null sequence gives an empty chain.
  const SegmentChain chain = sequence ? SegmentChain(sequence->begin(), sequence->end()) : SegmentChain();
  auto& boundary = skeleton.boundaries().makeEdgeBoundary3D(name, chain, exterior);
  // Taken over only once the boundary has been made. If makeEdgeBoundary3D throws, this line is
  // not reached and the sequence stays with the caller; otherwise it is deleted on return, and a
  // null one needs no deletion.
  const std::unique_ptr<SegmentSequence> consumed(sequence);
  return boundary;
}

// Offers the surface through a unique_ptr, which makeFaceBoundary may empty by moving from it.
auto& makeFromSurface(const Base& skeleton, const std::string& name, OrientedSurface* surface, bool exterior) {
  std::unique_ptr<OrientedSurface> offered(surface);
  // Releases, without freeing, whatever offered still holds on the way out. A boundary refused
  // before the surface was moved from leaves it to the caller; after the move offered is null and
  // the release does nothing. The guard is declared after offered so that it runs before offered's
  // destructor, which would free the surface.
  const ScopeExit takeBackIfRefused([&] { std::ignore = offered.release(); });
  return skeleton.boundaries().makeFaceBoundary(name, std::move(offered), exterior);
}

// Adds identity, copies and deputies, mesh filling, groups, time stamps and checks. Python's
// getMicrostructure is findMicrostructure, not the C++ method of the same name that timeStampOf
// calls. Positions count the skeleton as 1, so in populate_femesh 2 is the mesh and 4 the
// material, which the caller may leave out.
void declareState(Class<Base>& type) {
  type.def("getUid", &Base::getUid)
      .def("destroy", &Base::destroy)
      .def("getMicrostructure", &Base::findMicrostructure)
      .def("volume", &Base::volume)
      .def("getPeriodicity", &Base::getPeriodicity)
      .def("getPoints", &Base::getPoints)
      .def("getEnergyCellData", getEnergyCellData)
      .def("getMaterialCellData", [](const Base& s, const SkeletonFilter& f) { return getMaterialCellData(s, f); })
      .def("cleanUp", &Base::cleanUp)
      .def("needsHash", &Base::needsHash)
      .def("populate_femesh", populate, takes<2, Changing<Hold::skeletons>>, omittable<4>)

      .def("sheriffSkeleton", &Base::sheriffSkeleton)
      .def("nDeputies", &Base::nDeputies)
      .def("activate", &Base::activate)
      .def("deputyCopy", &Base::deputyCopy)
      .def("completeCopy", &Base::completeCopy)
      .def("nodesAddGroupsDown", nodesAddGroupsDown)
      .def("segmentsAddGroupsDown", segmentsAddGroupsDown)
      .def("facesAddGroupsDown", facesAddGroupsDown)
      .def("elementsAddGroupsDown", elementsAddGroupsDown)

      .def("getTimeStamp", timeStampOf)
      .def("incrementTimestamp", &Base::incrementTimestamp)
      .def("illegal", &Base::illegal)
      .def("setIllegal", &Base::setIllegal)
      .def("checkIllegality", &Base::checkIllegality)
      .def("getIllegalCount", &Base::getIllegalCount)
      .def("getSuspectCount", &Base::getSuspectCount)
      .def("getIllegalElements", &Base::getIllegalElements, returns<ObjectList>)
      .def("sanityCheck", sanityCheck)
      .def("compare", compare);
}

// Adds counts, iterators and the lookups by index, uid or node. The two lookups by node indices
// pack their separate ints into an array and call the same functions as the forms that take a
// sequence: getFaceByNodeIndices(4, 7, 9) and findExistingFaceByIds((4, 7, 9)) ask for the same
// face. The element type needs no skeleton, so its lambda takes one only to be callable as a
// method.
void declareObjects(Class<Base>& type) {
  type.def("nnodes", &Base::nnodes)
      .def("nsegments", &Base::nsegments)
      .def("nfaces", &Base::nfaces)
      .def("nelements", &Base::nelements)

      .def("beginNodes", CSkeletonNodeIterator::begin)
      .def("endNodes", CSkeletonNodeIterator::end)
      .def("beginSegments", CSkeletonSegmentIterator::begin)
      .def("endSegments", CSkeletonSegmentIterator::end)
      .def("beginFaces", CSkeletonFaceIterator::begin)
      .def("endFaces", CSkeletonFaceIterator::end)
      .def("beginElements", CSkeletonElementIterator::begin)
      .def("endElements", CSkeletonElementIterator::end)

      .def("getNode", &Base::getNode)
      .def("hasNode", &Base::hasNode)
      .def("getElement", &Base::getElement)
      .def("hasElement", &Base::hasElement)
      .def("getElementType", [](const Base&, int i) { return Base::getElementType(i); })
      .def("getSegmentByUid", [](const Base& s, long uid) { return s.getSegmentByUid(uid); })
      .def("getFaceByUid", [](const Base& s, long uid) { return s.getFaceByUid(uid); })

      .def("doesSegmentExist", &Base::doesSegmentExist)
      .def("findExistingSegment", &Base::findExistingSegment)
      .def("findExistingFace", &Base::findExistingFace)
      .def("findExistingSegmentByIds", findExistingSegmentByIds, takes<2, NodeIndices>)
      .def("findExistingFaceByIds", findExistingFaceByIds, takes<2, NodeIndices>)
      .def("getSegmentByNodeIndices", [](const Base& s, int i, int j) { return findExistingSegmentByIds(s, std::array{i, j}); })
      .def("getFaceByNodeIndices", [](const Base& s, int i, int j, int k) { return findExistingFaceByIds(s, std::array{i, j, k}); })
      .def("createOrientedFace", createOrientedFace);
}

// Adds the questions about neighbours. Where the part itself knows the answer, as a segment knows
// its elements, the lambda takes the skeleton and ignores it, so that Python calls all of these in
// the same way. The returns markers choose between a set and a list; getElementNeighbors has none
// and wraps its vector instead.
void declareAdjacency(Class<Base>& type) {
  type.def("getNeighborNodes", [](const Base&, const CSkeletonNode& node) { return getNeighborNodes(node); }, returns<ObjectSet>)
      .def("getNodeSegments", getNodeSegments, returns<ObjectSet>)
      .def("getNodeFaces", getNodeFaces, returns<ObjectSet>)
      .def("getSegmentFaces", getSegmentFaces, returns<ObjectList>)
      .def("getSegmentElements", [](const Base&, const CSkeletonSegment& segment) { return segment.getElements(); }, returns<ObjectList>)
      .def("getFaceSegments", getFaceSegments, returns<ObjectSet>)
      .def("getFaceElements", [](const Base&, const CSkeletonFace& face) { return face.getElements(); }, returns<ObjectList>)
      .def("getElementSegments", getElementSegments, returns<ObjectList>)
      .def("getElementFaces", getElementFaces, returns<ObjectList>)
      .def("getElementNeighbors", [](const Base&, const CSkeletonElement& e) { return ConstCSkeletonElementSet{getElementNeighbors(e)}; })
      .def("getOrientedSegmentElement", [](const Base&, const OrientedCSkeletonSegment& s) { return getOrientedSegmentElement(s); })
      .def("getOrientedFaceElement", [](const Base&, const OrientedCSkeletonFace& f) { return getOrientedFaceElement(f); });
}

// Adds searches by position and tests against the outside of the skeleton. The lists of nodes,
// segments and faces are converted at position 2, after the skeleton. For onOuterFace, any()
// reduces the answer of outerFacesOf to one bool, true as soon as one face is flagged.
void declareLocation(Class<Base>& type) {
  type.def("enclosingElement", enclosingElement)
      .def("nearestNode", nearestNode)
      .def("nearestSegment", nearestSegment)
      .def("nearestFace", nearestFace)
      .def("findElement", findElement)
      .def("onOuterFace", [](const Base& s, NodeSpan nodes) { return outerFacesOf(s, nodes).any(); }, takes<2, NodeVector>)
      .def("checkExteriorSegments", checkExteriorSegments, takes<2, SegmentVector>)
      .def("checkExteriorFaces", checkExteriorFaces, takes<2, FaceVector>);
}

// Adds homogeneity and shape energy, then the checks, dumps and drawings of voxel set boundaries.
// saveClippedVSB takes a list of planes in C++ but one plane from Python: the braces make a view
// of length 1 on that plane, without a copy, which is good only during the call. Its file name is
// at position 4, after skeleton, category and plane.
void declareHomogeneity(Class<Base>& type) {
  type.def("getHomogeneityIndex", &Base::getHomogeneityIndex)
      .def("getUnweightedHomogeneity", &Base::getUnweightedHomogeneity)
      .def("getWeightedShapeEnergy", &Base::getWeightedShapeEnergy)
      .def("getUnweightedShapeEnergy", &Base::getUnweightedShapeEnergy)
      .def("energyTotal", &Base::energyTotal)

      .def("checkCategoryVolumes", checkCategoryVolumes)
      .def("checkVSB", checkVSB)
      .def("dumpVSB", dumpVSB, takes<3, FileName>)
      .def("dumpVSBLines", dumpVSBLines, takes<3, FileName>)
      .def("drawVoxelSetBoundary", drawVoxelSetBoundary)
      .def("saveClippedVSB", [](const Base& s, int category, const COrientedPlane& plane, const std::string& name) { saveClippedVSB(s, category, {&plane, 1}, name); }, takes<4, FileName>)
      .def("clipVSBVol", clipVSBVol);
}

// Adds the tables of boundaries by name and the makers of new boundaries. The lambdas state auto&
// as their return type because plain auto would drop the reference and return by value. None is
// accepted as the start node of makeEdgeBoundary and as the sequence of makeEdgeBoundary3D.
void declareBoundaries(Class<Base>& type) {
  using ByName = DictOf<Face>;
  type.def("getPointBoundaries", [](const Base& s) -> auto& { return s.boundaries().getPointBoundaries(); }, returns<ByName>)
      .def("getEdgeBoundaries", [](const Base& s) -> auto& { return s.boundaries().getEdgeBoundaries(); }, returns<ByName>)
      .def("getFaceBoundaries", [](const Base& s) -> auto& { return s.boundaries().getFaceBoundaries(); }, returns<ByName>)
      .def("makePointBoundary", [](const Base& s, const std::string& name, NodeSpan nodes, bool exterior) -> auto& { return s.boundaries().makePointBoundary(name, nodes, exterior); }, takes<3, NodeVector>, takes<4, OptionalFlag>)
      .def("makeEdgeBoundary", [](const Base& s, const std::string& name, SegmentSpan segments, const CSkeletonNode* start, bool exterior) -> auto& { return s.boundaries().makeEdgeBoundary(name, segments, start, exterior); }, takes<3, SegmentVector>, nullable<4>, takes<5, OptionalFlag>)
      .def("makeEdgeBoundary3D", makeFromSequence, nullable<3>, takes<4, OptionalFlag>)
      .def("makeFaceBoundary", makeFromSurface, takes<3, SurrenderedSurface>, takes<4, OptionalFlag>);
}

}  // namespace

ZEM_MODULE(cskeleton2_mod, m) {
  // The key of its hold, for the application's records of holds.
  m.def("_holdOfSkeleton", [](const CSkeletonBase& object) { return holdKey(object.microstructureHold()); },
        takes<1, UnheldObject>);
  // All six functions below get the same Class object by reference, so each adds its methods to
  // the one base type.
  Class<Base> base = m.type<Base>();
  declareState(base);
  declareObjects(base);
  declareAdjacency(base);
  declareLocation(base);
  declareHomogeneity(base);
  declareBoundaries(base);

  // A free function has no object in front, so position 2 is simply its second argument, the tuple
  // of periodicity flags.
  m.def("newCSkeleton", newCSkeleton, takes<2, Periodicity>);
  // The lambdas adapt Python's calls to the C++ forms: three separate counts become one braced
  // group, and addNode and loadElement return nothing to Python. A call such as loadElement((0, 1,
  // 2, 3)) names the four corners by their places in the node list; a tuple with a float in it is
  // refused by NodePlace.
  m.type<CSkeleton>()
      .derives<Base>()
      .repr()
      .def("createPointGrid", [](CSkeleton& s, int nx, int ny, int nz) { createPointGrid(s, {nx, ny, nz}); })
      .def("createTetra", [](CSkeleton& s, TetArrangement a, int nx, int ny, int nz) { createTetra(s, a, {nx, ny, nz}); }, takes<2, Arrangement>)
      .def("addNode", [](CSkeleton& s, const Coord3D& p) { s.addNode(p); }, takes<2, PositionTuple>)
      .def("loadElement", [](CSkeleton& s, const std::array<int, 4>& corners) { s.createElement(corners); }, takes<2, CornerTuple>)
      .def("getNodeUid", [](const CSkeleton& s, int i) { return s.getNode(i).getUid(); })
      .def("getElementUid", [](const CSkeleton& s, int i) { return s.getElement(i).getUid(); })
      .def("removeBoundary", [](CSkeleton& s, const std::string& name) { s.boundaries().removeBoundary(name); })
      .def("renameBoundary", [](CSkeleton& s, const std::string& from, const std::string& to) { s.boundaries().renameBoundary(from, to); })
      .def("getDeputyList", &CSkeleton::getDeputyList, returns<ObjectList>)
      .def("removeDeputy", &CSkeleton::removeDeputy);

  m.def("newCDeputySkeleton", newCDeputySkeleton);
  // Only a deputy gets the methods that move nodes. In both, the tuple is at position 3, after the
  // deputy and one other argument.
  m.type<CDeputySkeleton>()
      .derives<Base>()
      .repr()
      .def("moveNodeTo", &CDeputySkeleton::moveNodeTo, takes<3, PositionTuple>)
      .def("moveNodeBy", &CDeputySkeleton::moveNodeBy, takes<3, PositionTuple>);
}

}  // namespace zem
