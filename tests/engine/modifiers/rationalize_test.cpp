// Rationalizing: the angles that count as bad, the repairs offered for them, and whole passes,
// after which the skeleton must still fill its box as a conforming mesh.
#include <map>
#include <numbers>
#include <set>

#include <gtest/gtest.h>

#include "common/progress/progress.h"
#include "common/runtime/random.h"
#include "engine/modifiers/rationalize/halving.h"
#include "engine/modifiers/rationalize/rationalizer.h"
#include "engine/modifiers/skelmodcriterion.h"
#include "engine/modifiers/skelmodtargets.h"
#include "engine/skeleton/adjacency.h"
#include "engine/skeleton/boundaries/boundarytable.h"
#include "engine/skeleton/domainbox.h"
#include "engine/skeleton/orientedsurface.h"
#include "support/expecterror.h"
#include "support/skeletonfixtures.h"

namespace zem {
namespace {

/// One tetrahedron on those corners, turned so that its volume is positive.
struct Single {
  // Swapping two corners reverses the sign of the volume, so a negative order becomes a positive
  // one. The corners become nodes 0 to 3 in the order they have after the swap, so a caller's
  // first two corners may trade indices.
  explicit Single(std::array<Coord3D, 4> corners) {
    if (tet::volume(corners) < 0) std::swap(corners[0], corners[1]);
    for (const Coord3D& corner : corners) skeleton->addNode(corner);
    element = &skeleton->createElement({0, 1, 2, 3});
  }

  // The order of these members matters: the skeleton is built on the microstructure and must be
  // destroyed before it. `element` points into the skeleton and is valid no longer than that.
  const std::unique_ptr<CMicrostructure> microstructure = makeMicrostructure({2, 2, 2}, {1, 1, 1});
  SkeletonOwner<CSkeleton> skeleton = newCSkeleton(*microstructure);
  CSkeletonElement* element;
};

TEST(Angles, ARegularTetrahedronHasNoneBadButCountsEveryCornerAsSmallUnderFixAll) {
  // Four alternate corners of the unit cube, so all edges have the same length. The face corners
  // are 60 degrees, the dihedral angles about 70.5 degrees and the solid angles about 0.55, well
  // inside the limits that 20 and 160 degrees give.
  Single regular({Coord3D(0, 0, 0), Coord3D(1, 1, 0), Coord3D(1, 0, 1), Coord3D(0, 1, 1)});
  const RemoveBadTetrahedra rationalizer(20, 160);
  EXPECT_TRUE(rationalizer.findAngles(*regular.element, false).empty());
  EXPECT_TRUE(rationalizer.findAndFix(*regular.skeleton, *regular.element).empty());

  // With the flag set, angles are divided at 90 degrees and solid angles at 2π(1 - cos 45°) =
  // 1.84, so every angle falls on one side or the other. The counts are therefore complete: three
  // corners on each of four faces, six edges and four solid corners.
  const auto& all = rationalizer.findAngles(*regular.element, true);
  EXPECT_EQ(all.acuteCorners.size(), 12);
  EXPECT_EQ(all.acuteDihedralEdges.size(), 6);
  EXPECT_EQ(all.acuteSolidCorners.size(), 4);
  EXPECT_TRUE(all.obtuseCorners.empty() && all.obtuseDihedralEdges.empty() &&
              all.obtuseSolidCorners.empty());
  // A lone element's merges would leave nothing, and nothing else is offered.
  const CandidateChanges changes = rationalizer.fixAll(*regular.skeleton, *regular.element);
  for (const auto& change : changes) EXPECT_EQ(change->reason(), "mergeNode");
  // The bound is six edges, each of which can be merged towards either of its ends.
  EXPECT_LE(changes.size(), 12);
}

TEST(Angles, ThresholdsAreConesAndAFlatCapMakesItsFourthCornerObtuse) {
  const RemoveBadTetrahedra rationalizer(60, 120);
  // The plane limits are given as cosines, cos 60° = 0.5 and cos 120° = -0.5. For a solid angle
  // the limit is the full opening of a cone, so half of it enters the formula: 2π(1 - cos 30°) =
  // 0.842, where sqrt(0.75) is cos 30°.
  EXPECT_DOUBLE_EQ(rationalizer.acuteCosine(), 0.5);
  EXPECT_DOUBLE_EQ(rationalizer.obtuseCosine(), -0.5);
  EXPECT_NEAR(rationalizer.acuteSolidAngle(), 2 * std::numbers::pi * (1 - std::sqrt(0.75)), 1e-15);

  // The solid angles are 0.336, 0.105, 0.105 and 3.26.
  Single cap({Coord3D(0, 0, 0), Coord3D(1, 0, 0), Coord3D(0, 1, 0), Coord3D(1. / 3, 1. / 3, 0.2)});
  // At 179.9 degrees the obtuse solid limit is 2π(1 - cos 89.95°) = 6.278. None of the cap's
  // corners comes near it, while three of them are below the acute limit of 0.842.
  const RemoveBadTetrahedra loose(60, 179.9);
  const auto& angles = loose.findAngles(*cap.element, false);
  ASSERT_EQ(angles.acuteSolidCorners.size(), 3);
  ASSERT_EQ(angles.obtuseSolidCorners.size(), 1);
  const short fourth = angles.obtuseSolidCorners[0];
  EXPECT_EQ(std::ranges::count(angles.acuteSolidCorners, fourth), 0);
  // The fourth corner's own angle, 3.26, is under the obtuse limit, so the limit did not put it in
  // the list. It is there because the other three corners are acute.
  EXPECT_LT(tet::solidCornerAngle(cap.element->positions(), fourth), loose.obtuseSolidAngle());
}

// The corners opposite a short edge, in two faces, are small; the other bad angles are acute solid
// and dihedral ones, which call for no repair of their own.
TEST(Repairs, AShortEdgeIsOfferedItsTwoMergesOnceLowerUidFirst) {
  // The points a and b are only 0.05 apart and the other two corners are more than 0.5 away. The
  // corners that face the edge ab are about 4.8 and 4.6 degrees, under the limit of 20.
  const Coord3D a(0.2, 0.2, 0.2), b(0.25, 0.2, 0.2);
  Single sliver({a, b, Coord3D(0.45, 0.7, 0.2), Coord3D(0.45, 0.35, 0.7)});
  const RemoveBadTetrahedra rationalizer(20, 160);
  const auto& angles = rationalizer.findAngles(*sliver.element, false);
  ASSERT_EQ(angles.acuteCorners.size(), 2);
  ASSERT_TRUE(angles.obtuseCorners.empty() && angles.obtuseSolidCorners.empty() &&
              angles.obtuseDihedralEdges.empty());

  const CandidateChanges changes = rationalizer.findAndFix(*sliver.skeleton, *sliver.element);
  // Both small corners lead to the same edge, and an edge can be merged in two directions. Repeats
  // must be dropped, or four changes would come back here.
  ASSERT_EQ(changes.size(), 2);
  const auto& first = dynamic_cast<const ProvisionalMerge&>(*changes[0]);
  const auto& second = dynamic_cast<const ProvisionalMerge&>(*changes[1]);
  EXPECT_LT(first.mergedNode().getUid(), first.keptNode().getUid());
  EXPECT_EQ(&second.mergedNode(), &first.keptNode());
  EXPECT_EQ(&second.keptNode(), &first.mergedNode());
  // The ends are compared as a set because `Single` may have swapped a and b, so the uid order
  // does not tell which position belongs to which node.
  const std::set<Coord3D> ends{first.mergedNode().position(), first.keptNode().position()};
  EXPECT_EQ(ends, (std::set<Coord3D>{a, b}));
}

TEST(Repairs, APinnedNodeIsOfferedOnlyTheFlipAcrossItsInnerFace) {
  const auto microstructure = makeMicrostructure({4, 4, 4}, {1, 1, 1});
  const auto skeleton = makeGrid(*microstructure, {2, 2, 2});
  // With every node pinned, a repair that merges or moves nodes is ruled out. What remains has to
  // work with the nodes where they are.
  for (CSkeletonNode* node : skeleton->nodes()) node->setPinned(true);
  const RemoveBadTetrahedra rationalizer(20, 160);
  int flips = 0;
  for (CSkeletonElement* element : skeleton->elements()) {
    const CandidateChanges changes = rationalizer.fixAll(*skeleton, *element);
    // Under fixAll a right angle is large, and so is every solid angle at or above that of a cone
    // of 90 degrees.
    for (const auto& change : changes) {
      EXPECT_EQ(change->reason(), "tetTetSplit1");
      EXPECT_TRUE(change->movedNodes().empty());
      // Two tetrahedra that share a face become three round a new edge, which joins the two nodes
      // off that face. No node is added or moved.
      EXPECT_EQ(change->removed().size(), 2);
      EXPECT_EQ(change->inserted().size(), 3);
      for (const CSkeletonElement* made : change->inserted()) {
        EXPECT_EQ(made->get_function(), "tetTetSplit1");
        EXPECT_EQ(made->getParents().size(), 0);
      }
    }
    flips += static_cast<int>(changes.size());
  }
  // Without this the test would also pass if no change were offered at all, since the checks above
  // run once for each change.
  EXPECT_GT(flips, 0);
}

TEST(Halving, CutsAnElementInTwoHalvesThatShareTheFaceOffTheSegment) {
  const auto microstructure = makeMicrostructure({4, 4, 4}, {1, 1, 1});
  const auto skeleton = makeGrid(*microstructure, {2, 2, 2});
  CSkeletonElement& element = skeleton->getElement(0);
  CSkeletonSegment* segment = nullptr;
  // The last segment whose ends do not share an outer face is taken. If the element had none, the
  // assertion below would stop the test before the pointer is used.
  for (CSkeletonSegment* s : getElementSegments(*skeleton, element)) {
    if (!onOuterFace(*skeleton, s->getNodes())) segment = s;
  }
  ASSERT_NE(segment, nullptr);
  // Cutting at the exact centre is what makes the two volumes equal, as checked below.
  CSkeletonNode& middle = skeleton->addNode(segment->center());

  ProvisionalChanges change(*skeleton, "halves");
  EXPECT_TRUE(splitTetrahedronInHalf(element, *segment, middle, change, nullCallback, "halves"));
  ASSERT_EQ(change.inserted().size(), 2);
  EXPECT_EQ(change.removed().size(), 1);
  const std::vector<CSkeletonElement*> halves(change.inserted().begin(), change.inserted().end());
  for (const CSkeletonElement* half : halves) {
    EXPECT_EQ(half->get_function(), "halves");
    EXPECT_TRUE(half->hasNode(middle));
    EXPECT_NEAR(half->volume(), element.volume() / 2, 1e-14);
  }
  // Each end of the cut segment belongs to one half only. The halves share the new middle node and
  // the two nodes off the segment, which makes three.
  int shared = 0;
  for (const CSkeletonNode* node : halves[0]->getNodes()) shared += halves[1]->hasNode(*node);
  EXPECT_EQ(shared, 3);
}

// 0.1 + 0.1 + 0.1 is not 0.3, so a centroid by the mean would lie just outside such a box.
TEST(Repairs, ANodeMovedIntoAFaceOnASideLandsExactlyOnTheSide) {
  const auto microstructure = makeMicrostructure({6, 6, 6}, {0.1, 0.1, 0.1});
  const RemoveBadTetrahedra rationalizer(20, 160);
  int moves = 0;
  // Each inner node in turn, close to the side x = 0.1 over the faces that it has there.
  for (const ICoord3D& inner :
       {ICoord3D(2, 1, 1), ICoord3D(2, 1, 2), ICoord3D(2, 2, 1), ICoord3D(2, 2, 2)}) {
    // A fresh grid is made for each inner node. Within it the changes are only offered and never
    // accepted, so moving the node back is enough to restore the grid for the second shift.
    const auto skeleton = makeGrid(*microstructure, {3, 3, 3});
    // The inner nodes start at x = 0.0667, so a shift of 0.03 brings them to 0.0967, close to the
    // side. The two shifts are opposite in y and z, which puts the node over different faces of
    // that side.
    for (const Coord3D& shift : {Coord3D(0.03, -0.006, -0.005), Coord3D(0.03, 0.006, 0.005)}) {
      CSkeletonNode& near = skeleton->getNode(gridNodeIndex({3, 3, 3}, inner));
      near.moveBy(shift);
      for (CSkeletonElement* element : near.elements()) {
        for (const auto& change : rationalizer.fixAll(*skeleton, *element)) {
          if (change->reason() != "tetNoneSplit") continue;
          const Coord3D& target = change->movedNodes().at(0).position;
          // The comparison is exact on purpose of the rule: a tolerance would accept a target one
          // rounding step beyond 0.1, which is already outside the box.
          EXPECT_EQ(target[0], 0.1) << target;
          ++moves;
        }
      }
      near.moveBack();
    }
  }
  EXPECT_GT(moves, 0);
}

TEST(Repairs, AFlipKeepsInTheirBoundaryTheFacesThatItKeeps) {
  const auto microstructure = makeMicrostructure({4, 4, 4}, {1, 1, 1});
  const auto original = makeGrid(*microstructure, {2, 2, 2});
  // The index 20 is used again on the copy below, so this relies on a complete copy keeping the
  // order of the elements.
  CSkeletonElement& chosen = original->getElement(20);
  const auto faces = getElementFaces(*original, chosen);
  // All four faces of the element form one closed surface, so any flip that involves the element
  // must take away exactly one of them.
  original->boundaries().makeFaceBoundary("inside", orientFaces(*original, faces));
  const auto copy = original->completeCopy();
  CSkeletonElement& element = copy->getElement(20);

  const RemoveBadTetrahedra rationalizer(20, 160);
  CandidateChanges changes = rationalizer.fixAll(*copy, element);
  const auto flip = std::ranges::find_if(changes, [&](const auto& change) {
    return change->reason() == "tetTetSplit1" && change->removed().contains(&element);
  });
  ASSERT_NE(flip, changes.end());
  (*flip)->accept();
  // The copy is cleaned up after the change is accepted and before the boundaries are mapped. The
  // original stays unchanged throughout, since the mapping reads the boundaries from it.
  copy->cleanUp();
  mapBoundaries(*original, *copy);
  // The flip removes the face between the two old elements, and the other three faces of the
  // chosen element survive: 4 - 1 = 3.
  EXPECT_EQ(copy->boundaries().getFaceBoundaries().at("inside")->size(), 3);
  EXPECT_EQ(brokenInvariants(*copy), "");
}

/// Grids that differ in size and in where the categories meet, and their passes.
class Passes : public testing::TestWithParam<double> {
protected:
  // GoogleTest calls this after the members below are initialised, so the seed governs what the
  // test body draws and not the making of `original`.
  void SetUp() override { rndmseed(17); }

  const double size = GetParam();
  // Integer division gives the border between the categories a step for every two voxels in y.
  // Voxel (5, 1, 0) gives 5 + 0 and is in category 0, while (5, 2, 0) gives 5 + 1 = 6 and is in
  // category 1, or in 2 where z is above 4.
  const std::unique_ptr<CMicrostructure> microstructure = makeMicrostructure(
      {8, 8, 8}, {size, size, size},
      [](const ICoord3D& voxel) { return voxel[0] + voxel[1] / 2 < 6 ? 0 : 1 + (voxel[2] > 4); });
  SkeletonOwner<CSkeleton> original = makeJitteredGrid(*microstructure, {4, 3, 5}, 5);
  AllElements targets;
  RemoveBadTetrahedra rationalizer{30, 130};
};

TEST_P(Passes, LeaveAConformingMeshWithTheBoundariesCarriedOverAfterEachPass) {
  SkeletonOwner<CSkeleton> skeleton = original->completeCopy();
  const Unconditional anything(0.8);
  const AverageEnergy better(0.8);
  std::map<std::string, int> made;
  for (int pass = 0; pass < 6; ++pass) {
    // Each pass works on a copy, because the mesh from before the pass is still needed to carry
    // the boundaries over. It is released only when `next` takes its place at the end of the loop.
    SkeletonOwner<CSkeleton> next = skeleton->completeCopy();
    const double before = next->energyTotal(0.8) / next->nelements();
    if (pass % 2 == 0) {
      rationalizer.rationalizeAll(*next, targets, anything);
    } else {
      rationalizer.findAndRationalize(*next, targets, better);
      // Each accepted change lowered the mean energy of the elements it touched.
      EXPECT_LE(next->energyTotal(0.8) / next->nelements(), before * 1.5);
    }
    EXPECT_GT(rationalizer.get_num_rationalized(), 0) << "pass " << pass;
    mapBoundaries(*skeleton, *next);
    ASSERT_EQ(brokenInvariants(*next), "") << "pass " << pass;
    for (const CSkeletonElement* element : next->elements())
      ++made[std::string(element->get_function())];
    skeleton = std::move(next);
  }
  // The unconditional passes take repairs of several kinds.
  made.erase("");  // the grid's, and those of merges
  EXPECT_GE(made.size(), 3);
}

// Sides such as 0.1, 0.9 and 3.9 have no exact binary form, so positions on the box are subject to
// rounding that a side of 1 would hide.
INSTANTIATE_TEST_SUITE_P(Boxes, Passes, testing::Values(1.0, 0.1, 0.9, 3.9));

TEST(Pass, RefusesASkeletonWithDeputiesOrBoundariesAndAnEmptyOneOnlyCleansUp) {
  const auto microstructure = makeMicrostructure({4, 4, 4}, {1, 1, 1});
  const auto grid = makeJitteredGrid(*microstructure, {2, 2, 2});
  const auto skeleton = grid->completeCopy();
  AllElements all;
  IllegalElements none;
  const AverageEnergy criterion(0.5);
  RemoveBadTetrahedra rationalizer(20, 160);
  {
    // The deputy lives only in this block. Once it is gone, the next refusal can be due only to
    // the boundary.
    const auto deputy = skeleton->deputyCopy();
    EXPECT_THROW(rationalizer.rationalizeAll(*skeleton, all, criterion), ErrSetupError);
  }
  CSkeletonNode* corner = &skeleton->getNode(0);
  skeleton->boundaries().makePointBoundary("corner", {&corner, 1});
  EXPECT_THROW(rationalizer.rationalizeAll(*skeleton, all, criterion), ErrSetupError);
  EXPECT_EQ(rationalizer.get_num_rationalized(), 0);
  skeleton->boundaries().removeBoundary("corner");

  const int elements = skeleton->nelements();
  // No element of this valid grid is a target, so the pass must run without an error and change
  // nothing.
  rationalizer.findAndRationalize(*skeleton, none, criterion);
  EXPECT_EQ(rationalizer.get_num_rationalized(), 0);
  EXPECT_EQ(skeleton->nelements(), elements);
}

TEST(Pass, ReportsForEachElementHowManyCameBeforeIt) {
  const auto microstructure = makeMicrostructure({4, 4, 4}, {1, 1, 1});
  const auto grid = makeGrid(*microstructure, {2, 1, 1});
  const auto skeleton = grid->completeCopy();
  AllElements all;
  RemoveBadTetrahedra lenient(1, 179);  // finds nothing wrong with a grid
  lenient.findAndRationalize(*skeleton, all, AverageEnergy(0.5));
  const auto& progress = dynamic_cast<DefiniteProgress&>(findProgress("Fixing bad tetrahedra"));
  // The grid has two boxes of five tetrahedra. The message is set before an element is handled and
  // counts those already done, so the last one leaves 9/10 and not 10/10.
  EXPECT_EQ(progress.message(), "9/10");
  EXPECT_FLOAT_EQ(progress.getFraction(), 0.9);
  EXPECT_EQ(skeleton->nelements(), 10);
}

}  // namespace
}  // namespace zem
