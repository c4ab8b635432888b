/*
 * Counts the segment marks that each kind of refinement target leaves on one small grid, and reads
 * them back as masks and signatures. The fixture builds a box of 1 x 2 x 4 cut into five
 * tetrahedra with 18 segments, and its helper runs a target and a criterion through one full
 * marking pass. Targets differ in what they walk (elements, faces or segments), while the
 * criterion decides which of those pass, so the expected numbers follow from the shape of the
 * grid. Other tests mark edges by hand, use a nearly flat element, or pair targets with arguments
 * they must refuse.
 */
#include "engine/modifiers/refine/refinementtargets.h"

#include <sstream>

#include <gtest/gtest.h>

#include "support/expecterror.h"
#include "support/skeletonfixtures.h"

namespace zem {
namespace {

class Targets : public testing::Test {
protected:
  /// The number of segments that the targets mark on the cube.
  int marks(RefinementTargets& targets, const RefinementCriterion& criterion) {
    // The tests reuse one targets object for several criteria, so the marks of the last pass must
    // go first or the counts would add up. The unmarkable segments are found before any mark is
    // made, because marking has to pass over them.
    targets.clearMarks();
    targets.findUnmarkableSegments(*cube);
    targets.createSegmentMarks(*cube, &criterion, 1);
    return targets.nmarks();
  }

  // A voxel measures 0.25 x 0.5 x 1, so its volume is 1/8, and the category changes at the plane z
  // = 1.
  const std::unique_ptr<CMicrostructure> microstructure =
      makeMicrostructure({4, 4, 4}, {1, 2, 4}, [](const ICoord3D& v) { return v[2] < 1; });
  // Members are built in the order of their declaration, so the microstructure must stay above the
  // grid made from it.
  const SkeletonOwner<CSkeleton> cube = makeGrid(*microstructure, {1, 1, 1});
  Unconditionally always;
};

TEST_F(Targets, MarkWhatEachKindWalksAndTheCriterionPasses) {
  CSkeletonElement& middle = cube->getElement(4);
  middle.local_select();
  middle.add_group_to_local("g");
  CSkeletonSegment& segment = *cube->segments()[0];
  segment.local_select();
  segment.add_group_to_local("g");
  CSkeletonFace& face = *cube->faces()[0];
  face.local_select();
  face.add_group_to_local("g");

  CheckAllElements all;
  CheckSelectedElements selectedElements;
  CheckElementsInGroup elementsInGroup("g");
  CheckSingleElement single(4);
  CheckHomogeneity inhomogeneous(1);
  CheckHeterogeneousEdges heterogeneous(1, new FromAllSegments);
  CheckSelectedEdges selectedEdges;
  CheckSegmentsInGroup segmentsInGroup("g");
  CheckLongSegments longer(1.2);
  CheckSelectedFaces selectedFaces;
  CheckFacesInGroup facesInGroup("g");
  // The 18 segments are the 12 edges of the box and one diagonal on each of its 6 faces.
  EXPECT_EQ(marks(all, always), 18);
  EXPECT_EQ(marks(selectedElements, always), 6);
  EXPECT_EQ(marks(elementsInGroup, always), 6);
  EXPECT_EQ(marks(single, always), 6);
  // The elements all reach into the layer z < 1; the segments of the bottom and the top lie in one
  // category each.
  EXPECT_EQ(marks(inhomogeneous, always), 18);
  // The bottom and the top each hold four sides and a diagonal, 10 segments in all. The 8 that are
  // left run between z = 0 and z = 4 and cross the plane z = 1.
  EXPECT_EQ(marks(heterogeneous, always), 18 - 10);
  EXPECT_EQ(marks(selectedEdges, always), 1);
  EXPECT_EQ(marks(segmentsInGroup, always), 1);
  // The box is 1 x 2 x 4: only edges along x are the shortest.
  EXPECT_EQ(marks(longer, always), 18 - 4);
  EXPECT_EQ(marks(selectedFaces, always), 3);
  EXPECT_EQ(marks(facesInGroup, always), 3);

  // The three units express limits that all lie between the 4/3 of a corner element and the 8/3 of
  // the middle one: 1.5 directly, 12 voxels of 1/8 as 1.5, and a quarter of the box's 8 as 2.
  const MinimumVolume large(1.5, "Physical"), voxels(1.5 * 8, "Voxel"),
      fraction(0.25, "Fractional"), unknown(0, "Furlongs");
  EXPECT_EQ(marks(all, large), 6);  // only the middle one, of volume 8/3, is larger
  EXPECT_EQ(marks(all, voxels), 6);
  EXPECT_EQ(marks(all, fraction), 6);
  EXPECT_EQ(marks(all, unknown), 0);
  // A segment exactly as long as the minimum does not pass: the comparison is strict.
  EXPECT_EQ(marks(selectedEdges, MinimumLength(segment.length(), "Physical")), 0);
  EXPECT_EQ(marks(selectedEdges, MinimumLength(0.99 * segment.length(), "Physical")), 1);
}

TEST_F(Targets, KeepTheFirstMarkAndGiveSignatures) {
  CSkeletonElement& element = cube->getElement(0);
  CheckSelectedEdges targets;
  targets.mark(element.node(0), element.node(1), 1);
  // The same edge with its ends swapped and another number of divisions: the mark belongs to the
  // unordered pair of nodes, and the first number stays.
  targets.mark(element.node(1), element.node(0), 2);
  targets.mark(element.node(0), element.node(3), 1);
  EXPECT_EQ(targets.divisions(element.node(0), element.node(1)), 1);
  // Bit e of the mask stands for edge e, so edges 0 and 3 give 0b1001. In the text each pair is an
  // edge and its number of divisions, so (3,1) is edge 3 divided once.
  EXPECT_EQ(targets.edgeMask(element), 0b1001u);
  std::ostringstream text;
  text << targets.signature(element) << EdgeSignature{};
  EXPECT_EQ(text.str(), "[(0,1) (3,1)][]");
}

TEST_F(Targets, NeverMarkTheEdgesOfADegenerateElement) {
  const auto flat = newCSkeleton(*microstructure);
  for (const Coord3D& p :
       {Coord3D{0, 0, 0}, Coord3D{1, 0, 0}, Coord3D{0, 1, 0}, Coord3D{1e-7, 1e-7, 1}}) {
    flat->addNode(p);
  }
  // Edges 0-3 and 1-2 cross at a distance of about 1e-7, well below 1e-6 of their lengths.
  flat->createElement({0, 1, 2, 3});
  CheckAllElements all;
  all.findUnmarkableSegments(*flat);
  all.createSegmentMarks(*flat, &always, 1);
  // This element has a volume of about 1/6, and all six edges take their mark.
  EXPECT_EQ(all.nmarks(), 6);
  const auto needle = newCSkeleton(*microstructure);
  for (const Coord3D& p :
       {Coord3D{0, 0, 0}, Coord3D{1, 0, 0}, Coord3D{0.5, 1e-7, 0}, Coord3D{0.5, 0, 1e-7}}) {
    needle->addNode(p);
  }
  needle->createElement({0, 1, 2, 3});
  CheckAllElements targets;
  targets.findUnmarkableSegments(*needle);
  targets.createSegmentMarks(*needle, &always, 1);
  // Bit 0 is the edge from node 0 to node 1, of length 1. Nodes 2 and 3 lie only 1e-7 from its
  // middle, so it gets no mark although the criterion passes everything.
  EXPECT_FALSE(targets.edgeMask(needle->getElement(0)) & 1u);
}

TEST_F(Targets, RefuseWhatTheyCannotUse) {
  // Nothing is selected in this test, so the mismatch between target and criterion is reported
  // even when there is no segment to judge.
  CheckSelectedEdges edges;
  EXPECT_ERROR(marks(edges, MinimumVolume(0, "Voxel")), ErrUserError,
               "This refinement criterion judges elements, and cannot judge a CSkeletonSegment");
  CheckSelectedFaces faces;
  EXPECT_ERROR(marks(faces, MinimumLength(0, "Voxel")), ErrUserError,
               "This refinement criterion judges segments, and cannot judge a CSkeletonFace");
  EXPECT_THROW(CheckHeterogeneousEdges(0.5, nullptr), ErrProgrammingError);
  // The elements are numbered 0 to 4, so 5 is the first index out of range. The constructor takes
  // it, and the error comes only when the marks are made.
  CheckSingleElement beyond(5);
  EXPECT_THROW(marks(beyond, always), ErrBadIndex);
}

TEST_F(Targets, ChooseSegmentsOfThisSkeletonOnly) {
  cube->getElement(4).local_select();
  cube->getElement(0).local_select();
  FromSelectedElements chooser;
  EXPECT_EQ(chooser.getSegments(*cube).size(), 12u);  // shared ones twice
  const auto other = makeGrid(*microstructure, {1, 1, 1});
  // The selection was made on the cube, so the same chooser finds nothing in a second grid of the
  // same shape.
  EXPECT_EQ(chooser.getSegments(*other).size(), 0u);
  FromSelectedSegments selected;
  cube->segments()[3]->local_select();
  EXPECT_EQ(selected.getSegments(*cube).size(), 1u);
  EXPECT_EQ(FromAllSegments().getSegments(*cube).size(), 18u);
}

}  // namespace
}  // namespace zem
