/*
 * Refines skeletons under different targets and criteria and checks that each result is a whole,
 * conforming mesh tied to its source by parent links. Most tests go through a fixture helper that
 * refines, cleans up, maps the boundaries and then looks for broken invariants and for children
 * that stray from their parents. The others drive the refiner directly, to test its reuse,
 * failures, stopping, deputies and snapping to category borders. The random seed and the deadlock
 * setting are global state, which the fixture sets before and restores after each test.
 */
#include "engine/modifiers/refine/refine.h"

#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "common/progress/progress.h"
#include "common/runtime/random.h"
#include "engine/skeleton/cdeputyskeleton.h"
#include "support/expecterror.h"
#include "support/skeletonfixtures.h"
#include "support/worker.h"

namespace zem {
namespace {

/// The distance of a point from the segment ab.
double fromSegment(const Coord3D& p, const Coord3D& a, const Coord3D& b) {
  const Coord3D ab = b - a;
  // Clamping t makes the distance count from the nearer end when p projects beyond the segment.
  // The points a and b must differ, since their squared distance is the divisor.
  const double t = std::clamp(dot(p - a, ab) / norm2(ab), 0.0, 1.0);
  return norm(p - (a + t * ab));
}

/// Where a new segment or face does not lie in the old one that it names as its parent.
std::string strayChildren(const CSkeletonBase& fresh) {
  std::string strays;
  for (const CSkeletonSegment* segment : fresh.segments()) {
    const auto* parent = segment->last_parent<CSkeletonSegment>();
    // A segment without a parent segment is new inside a face or an element, so there is no old
    // segment to compare it with.
    if (!parent) continue;
    for (const CSkeletonNode* node : segment->getNodes()) {
      if (fromSegment(node->position(), parent->node(0).position(), parent->node(1).position()) >
          1e-9) {
        strays += concat(*segment, " is off ", *parent, '\n');
      }
    }
  }
  for (const CSkeletonFace* face : fresh.faces()) {
    const auto* parent = face->last_parent<CSkeletonFace>();
    if (!parent) continue;
    // The fourth corner is a placeholder. Each node of the child face takes its place in turn, and
    // the volume is zero when that node lies in the parent's plane.
    const tet::Corners corners{parent->node(0).position(),
                               parent->node(1).position(),
                               parent->node(2).position(),
                               {0, 0, 0}};
    for (const CSkeletonNode* node : face->getNodes()) {
      tet::Corners flat = corners;
      flat[3] = node->position();
      // An area to the power 1.5 scales like a volume, so the tolerance follows the size of the
      // mesh: about 3.5e-10 for a face of area 0.5 and 3.5e-13 for one of 0.005.
      if (std::abs(tet::volume(flat)) > 1e-9 * std::pow(parent->area(), 1.5)) {
        strays += concat(*face, " is off ", *parent, '\n');
      }
    }
  }
  return strays;
}

class Refinement : public testing::Test {
protected:
  void SetUp() override { rndmseed(17); }
  void TearDown() override { avoidDeadLocks(true); }

  /// Refines, maps the boundaries and checks the result.
  SkeletonOwner<CSkeleton> refined(CSkeletonBase& skeleton, RefinementTargets& targets,
                                   double alpha = 0.5) {
    Refine refine(&targets, &criterion, alpha);
    SkeletonOwner<CSkeleton> fresh = refine.refine(skeleton);
    // The clean-up comes before the mapping, which therefore has to work from the links between
    // the two skeletons alone.
    refine.cleanUp();
    mapBoundaries(skeleton, *fresh);
    EXPECT_EQ(brokenInvariants(*fresh), "");
    EXPECT_EQ(strayChildren(*fresh), "");
    return fresh;
  }

  Unconditionally criterion;
};

TEST_F(Refinement, DividesEveryElementOfAGrid) {
  const auto microstructure = makeMicrostructure({4, 4, 4}, {1, 1, 1});
  const auto grid = makeGrid(*microstructure, {2, 2, 2});
  CheckAllElements all;
  const auto fine = refined(*grid, all);
  // The grid has 27 nodes, 90 segments, 104 faces and 40 elements. Each segment gains a middle
  // node: 27 + 90 = 117. Segments are 2 * 90 + 3 * 104 + 40 = 532, faces 4 * 104 + 8 * 40 = 736
  // and elements 8 * 40 = 320.
  EXPECT_EQ(fine->nnodes(), 117);
  EXPECT_EQ(fine->nsegments(), 532);
  EXPECT_EQ(fine->nfaces(), 736);
  EXPECT_EQ(fine->nelements(), 320);
  for (const CSkeletonElement* element : fine->elements()) {
    EXPECT_EQ(element->last_parent<CSkeletonElement>()->getChildren().size(), 8u);
  }
}

TEST_F(Refinement, CopiesWhatIsNotMarked) {
  JitteredGrid jittered;
  CheckSelectedElements none;
  const auto copy = refined(*jittered.skeleton, none);
  EXPECT_EQ(copy->nnodes(), jittered.skeleton->nnodes());
  EXPECT_EQ(copy->nsegments(), jittered.skeleton->nsegments());
  EXPECT_EQ(copy->nfaces(), jittered.skeleton->nfaces());
  for (int i = 0; i < copy->nelements(); ++i) {
    const CSkeletonElement& element = copy->getElement(i);
    const auto* parent = element.last_parent<CSkeletonElement>();
    ASSERT_NE(parent, nullptr);
    // The children of the parent's nodes must appear in the same order, not merely be the same
    // set.
    EXPECT_TRUE(std::ranges::equal(element.getNodes(), parent->get_node_children())) << i;
    EXPECT_EQ(element.get_function(), "tetNullRule");
  }
  for (const CSkeletonFace* face : copy->faces())
    EXPECT_NE(face->last_parent<CSkeletonFace>(), nullptr);
}

TEST_F(Refinement, SplitsTheElementsRoundOneMarkedSegmentAtItsMiddle) {
  JitteredGrid jittered;
  const CSkeletonSegment& segment = *jittered.skeleton->segments()[40];
  segment.getElements();
  CheckSegmentsInGroup group("g");
  const_cast<CSkeletonSegment&>(segment).add_group_to_local("g");
  const auto fresh = refined(*jittered.skeleton, group);
  EXPECT_EQ(fresh->nnodes(), jittered.skeleton->nnodes() + 1);
  // Every element round the segment is cut in two, so each adds one. The others are copied.
  EXPECT_EQ(fresh->nelements(), jittered.skeleton->nelements() + segment.nElements());
  // This relies on the new node coming after the copies of all the old ones.
  const CSkeletonNode& middle = fresh->getNode(fresh->nnodes() - 1);
  // The expected value is written as a + (b - a) / 2 because the comparison is exact, and (a + b)
  // / 2 can round differently.
  EXPECT_EQ(middle.position(), segment.node(0).position() +
                                   (segment.node(1).position() - segment.node(0).position()) / 2);
  EXPECT_EQ(middle.getParents().size(), 0u);
}

// Random marks in boxes of several sizes, and chains of refinements of refinements, in either
// order of the elements: each result fills its box, conforms and has its boundaries.
TEST_F(Refinement, KeepsRandomChainsOfRefinementsWhole) {
  for (const double side : {1.0, 0.1, 0.9, 3.9}) {
    for (const bool avoid : {true, false}) {
      avoidDeadLocks(avoid);
      const auto microstructure = makeMicrostructure(
          {6, 6, 6}, {side, side, side}, [](const ICoord3D& v) { return v[0] + v[1] > 5; });
      SkeletonOwner<CSkeleton> skeleton = makeJitteredGrid(*microstructure, {2, 3, 2}, 5);
      std::mt19937 random(side * 10);
      for (int step = 0; step < 4; ++step) {
        for (CSkeletonElement* element : skeleton->elements()) {
          // The old mark is cleared first, so that each step has its own random choice of about a
          // third of the elements.
          element->local_deselect();
          if (random() % 3 == 0) element->local_select();
        }
        CheckSelectedElements selected;
        CheckHomogeneity inhomogeneous(0.99);
        // The old skeleton is replaced only after `refined` has returned, so it still exists while
        // the boundaries are mapped from it. The cast gives both branches of the conditional a
        // common type.
        skeleton = refined(*skeleton,
                           step % 2 ? static_cast<RefinementTargets&>(inhomogeneous) : selected);
        // The checks inside `refined` do not end the test. Stopping here keeps later steps from
        // building on a broken mesh.
        ASSERT_FALSE(HasFailure()) << side << " " << avoid << " " << step;
      }
    }
  }
}

TEST_F(Refinement, CopiesTheHomogeneityOfAHomogeneousElement) {
  const auto microstructure = makeMicrostructure({4, 4, 4}, {1, 1, 1});
  const auto grid = makeGrid(*microstructure, {1, 1, 1});
  CheckAllElements all;
  const auto fine = refined(*grid, all);
  for (const CSkeletonElement* element : fine->elements()) {
    EXPECT_EQ(element->homogeneity(*fine), 1.0);
    // Equal times show that the value was taken over from the parent and not computed again.
    EXPECT_EQ(element->homogeneityCache().time(),
              element->last_parent<CSkeletonElement>()->homogeneityCache().time());
  }
}

TEST_F(Refinement, RefinesTheGivenMemberOfAFamilyAndLeavesTheActiveOneActive) {
  JitteredGrid jittered;
  auto deputy = jittered.skeleton->deputyCopy();
  const CSkeletonNode& moved = jittered.skeleton->getNode(30);
  deputy->moveNodeBy(const_cast<CSkeletonNode&>(moved), {0.002, 0.003, 0.01});
  // The skeleton itself is made active again, so the deputy passed below is not the active member.
  // The refiner must use the deputy's positions and still leave no deputy active.
  jittered.skeleton->activate();
  CheckAllElements all;
  Refine refine(&all, &criterion, 0.5);
  const auto fine = refine.refine(*deputy);
  EXPECT_EQ(jittered.skeleton->activeDeputy(), nullptr);
  EXPECT_EQ(moved.last_child<CSkeletonNode>()->position(), deputy->nodePositionForSkeleton(moved));
  EXPECT_EQ(brokenInvariants(*fine), "");
}

TEST_F(Refinement, StartsAfreshOnEachSkeletonAndDropsAllOnAFailure) {
  JitteredGrid jittered;
  const auto other = makeJitteredGrid(*jittered.microstructure, {1, 2, 1});
  CheckAllElements all;
  Refine refine(&all, &criterion, 0.5);
  const auto first = refine.refine(*jittered.skeleton);
  // No cleanUp(): the next application must not find the last one's nodes.
  const auto second = refine.refine(*other);
  EXPECT_EQ(brokenInvariants(*second), "");
  EXPECT_EQ(second->nelements(), 8 * other->nelements());

  auto deputy = jittered.skeleton->deputyCopy();
  deputy->activate();
  jittered.skeleton->activate();
  // This criterion judges segments while the targets are elements, so the refinement fails
  // part-way. The active member must be restored on that path too.
  MinimumLength wrongKind(0, "Physical");
  Refine failing(&all, &wrongKind, 0.5);
  EXPECT_ERROR(failing.refine(*deputy), ErrUserError,
               "This refinement criterion judges segments, and cannot judge a CSkeletonElement");
  EXPECT_EQ(jittered.skeleton->activeDeputy(), nullptr);
}

TEST_F(Refinement, AStopKeepsWhatIsRefined) {
  JitteredGrid jittered;
  CheckAllElements all;
  SkeletonOwner<CSkeleton> fresh;
  Worker([&] {
    // The stop is set before the refinement starts, so nothing is refined. Joining the worker
    // makes `fresh` ready to be read.
    getProgress("Refine", DEFINITE)->stop();
    Refine refine(&all, &criterion, 0.5);
    fresh = refine.refine(*jittered.skeleton);
  }).join();
  EXPECT_EQ(fresh->nelements(), 0);
  EXPECT_EQ(fresh->nnodes(), 0);
}

// A cube cut by the plane x = 0.25, where two voxels of eight meet: its new nodes all lie on the
// plane, and every new element is on one side of it.
TEST_F(Refinement, SnapsNewNodesToTheBoundariesBetweenCategories) {
  const auto microstructure =
      makeMicrostructure({8, 8, 8}, {1, 1, 1}, [](const ICoord3D& v) { return v[0] < 2; });
  const auto cube = makeGrid(*microstructure, {1, 1, 1});
  for (const bool avoid : {true, false}) {
    avoidDeadLocks(avoid);
    CheckAllElements all;
    SnapRefine snap(&all, &criterion, 1, 0.5);
    const auto fresh = snap.refine(*cube);
    snap.cleanUp();
    mapBoundaries(*cube, *fresh);
    EXPECT_EQ(brokenInvariants(*fresh), "");
    EXPECT_EQ(fresh->getHomogeneityIndex(), 1.0);
    for (const CSkeletonNode* node : fresh->nodes()) {
      // A node without parents is not a copy of an old one, so it was made by a cut.
      if (node->getParents().empty()) {
        EXPECT_EQ(node->position()[0], 0.25);
      }
    }
  }
  // Nodes nearer the ends than the distance are not made, and their elements stay whole.
  CheckAllElements all;
  // On an edge along x the plane is 2 voxels from the nearer end, and on a face diagonal 2 *
  // sqrt(2) = 2.83. Both are over the distance of 1 used above and under 4, so no segment is cut.
  SnapRefine far(&all, &criterion, 4, 0.5);
  const auto unchanged = far.refine(*cube);
  EXPECT_EQ(unchanged->nelements(), cube->nelements());
}

}  // namespace
}  // namespace zem
