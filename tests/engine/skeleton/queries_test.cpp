/*
 * Checks what a skeleton answers about itself: which parts touch, where a point lies, how many
 * elements are illegal, what is broken and how it differs from another. Adjacency and location are
 * compared with slow searches over all objects or with points built to have a known answer. The
 * remaining tests disturb a skeleton on purpose, by moving nodes or cutting links, and look at
 * what is reported then.
 */
#include <algorithm>
#include <random>

#include <gtest/gtest.h>
#include <vtkCell.h>
#include <vtkUnstructuredGrid.h>

#include "engine/skeleton/adjacency.h"
#include "engine/skeleton/comparison.h"
#include "engine/skeleton/location.h"
#include "engine/skeleton/sanitycheck.h"
#include "support/skeletonfixtures.h"

namespace zem {
namespace {

class Queries : public testing::Test, public JitteredGrid {};

/// By brute force, in uid order: those of the objects that have at least so many of the nodes.
template <class Objects>
auto sharing(const Objects& objects, NodeSpan nodes, std::size_t least) {
  std::vector<std::ranges::range_value_t<Objects>> found;
  for (auto* object : objects) {
    const auto isShared = [&](const CSkeletonNode* node) { return object->hasNode(*node); };
    // std::ranges::count_if returns a signed number and least is unsigned, so they are compared
    // without converting either.
    if (std::cmp_greater_equal(std::ranges::count_if(nodes, isShared), least))
      found.push_back(object);
  }
  // Results are compared item by item, so the order has to agree as well as the content.
  std::ranges::sort(found, CSkeletonSelectableLTUid());
  return found;
}

TEST_F(Queries, AdjacencyAgreesWithBruteForce) {
  const CSkeleton& s = *skeleton;
  for (CSkeletonNode* node : s.nodes()) {
    const auto segments = sharing(s.segments(), {&node, 1}, 1);
    EXPECT_EQ(getNodeSegments(s, *node), segments);
    EXPECT_EQ(getNodeFaces(s, *node), sharing(s.faces(), {&node, 1}, 1));
    UidSet<CSkeletonNode> neighbors;
    for (const auto* segment : segments) neighbors.insert(&segment->get_other_node(*node));
    EXPECT_TRUE(std::ranges::equal(getNeighborNodes(*node), neighbors));
  }
  for (const CSkeletonSegment* segment : s.segments()) {
    EXPECT_EQ(getSegmentFaces(s, *segment), sharing(s.faces(), segment->getNodes(), 2));
    EXPECT_TRUE(
        std::ranges::equal(segment->getElements(), sharing(s.elements(), segment->getNodes(), 2)));
  }
  for (CSkeletonElement* element : s.elements()) {
    auto neighbors = sharing(s.elements(), element->getNodes(), 1);
    // An element shares all its nodes with itself, so the search finds it too.
    std::erase(neighbors, element);
    EXPECT_EQ(getElementNeighbors(*element), neighbors);
    EXPECT_EQ(getSister(*element, nullptr), nullptr);
    for (int i = 0; i < 4; ++i) {
      const OrientedCSkeletonFace face = getOrientedFace(s, *element, i);
      // At most one neighbor has all three nodes of a face; at a side of the box there is none and
      // getSister must return null.
      const auto across = sharing(neighbors, element->getFaceNodes(i), 3);
      EXPECT_EQ(getSister(*element, &face.get_face()), across.empty() ? nullptr : across[0]);
      // The element's center lies behind the plane of the face, so the face points away from its
      // element.
      EXPECT_LT(dot(face.get_direction_vector(), element->center()), face.get_offset());
    }
  }
}

TEST_F(Queries, PartsAreInKeyOrderAndFoundByKeyUidAndNodes) {
  const auto copy = skeleton->completeCopy();
  EXPECT_TRUE(std::ranges::is_sorted(skeleton->segments(), {}, &CSkeletonSegment::key));
  EXPECT_TRUE(std::ranges::is_sorted(skeleton->faces(), {}, &CSkeletonFace::key));
  for (CSkeletonSegment* segment : skeleton->segments()) {
    CSkeletonNode &a = segment->node(0), &b = segment->node(1);
    EXPECT_EQ(skeleton->getSegment({b, a}), segment);
    EXPECT_EQ(skeleton->getSegmentByUid(segment->getUid()), segment);
    // Has to find the present segment although the nodes are swapped; a new one would change the
    // container this loop is walking.
    EXPECT_EQ(&skeleton->getOrCreateSegment(b, a), segment);
    // The uid of a segment belongs to no face, and two nodes do not name one.
    EXPECT_FALSE(skeleton->getFaceByUid(segment->getUid()) || skeleton->getFace({a, b}));
    // The copy has nodes of its own, so nodes of the original lead to nothing in it.
    EXPECT_FALSE(copy->findExistingSegment(a, b) || copy->getSegment({a, b}) || copy->hasNode(a));
  }
  for (CSkeletonFace* face : skeleton->faces()) {
    EXPECT_EQ(skeleton->getFace({face->node(2), face->node(0), face->node(1)}), face);
    EXPECT_EQ(skeleton->getFaceByUid(face->getUid()), face);
    // Distance along the normal is ignored; only the place within the triangle counts. A corner is
    // already outside, and so is the mirror image of node 1 through the center, with the weights
    // 2/3, -1/3 and 2/3.
    EXPECT_TRUE(face->contains(face->center() + face->normal()));
    EXPECT_FALSE(face->contains(face->node(1).position()));
    EXPECT_FALSE(face->contains(2 * face->center() - face->node(1).position()));
  }
}

TEST_F(Queries, LocationAgreesWithBruteForceAlsoAfterMoves) {
  std::mt19937 generator(5);
  std::uniform_real_distribution<double> unit;
  for (int round = 0; round < 2; ++round) {
    for (CSkeletonElement* element : skeleton->elements()) {
      // So close to a face that VTK's tolerance takes in the element across it.
      std::array<int, 4> order{0, 1, 2, 3};
      std::ranges::shuffle(order, generator);
      const auto at = [&](int rank) -> CSkeletonNode& { return element->node(order[rank]); };
      // If unit gives 0.5, third is 0.135 and the four weights are 0.564999, 0.3, 0.135 and
      // 0.000001, which add up to 1. As third stays below 0.26, the point leans towards the
      // segment of the first two nodes, and the tiny last weight keeps it just inside the element.
      const double third = 0.25 * unit(generator) + 0.01;
      const Coord3D point = (0.7 - third - 1e-6) * at(0).position() + 0.3 * at(1).position() +
                            third * at(2).position() + 1e-6 * at(3).position();
      EXPECT_EQ(enclosingElement(*skeleton, point), element);
      EXPECT_EQ(nearestSegment(*skeleton, point), skeleton->findExistingSegment(at(0), at(1)));
      EXPECT_EQ(nearestFace(*skeleton, point), skeleton->findExistingFace(at(0), at(1), at(2)));
      const auto distance = [&](const auto* node) { return norm(node->position() - point); };
      EXPECT_EQ(nearestNode(*skeleton, point), std::ranges::min(skeleton->nodes(), {}, distance));
      EXPECT_EQ(findElement(*skeleton, *skeleton->getGrid()->GetCell(element->getIndex())),
                element);
    }
    for (CSkeletonNode* node : skeleton->nodes()) {
      // The shift is 0 at z = 0 and z = 1.1, so the bottom and top of the box stay in place, while
      // a node at z = 0.55 moves by -0.121. The second round must find everything at its new
      // position.
      node->moveBy({0, 0, 2 * node->position()[2] * (node->position()[2] - 1.1) / 5});
    }
    ASSERT_EQ(brokenInvariants(*skeleton), "");
  }
}

TEST_F(Queries, LocationAtNodesOutsideAndInNothing) {
  for (CSkeletonNode* node : skeleton->nodes()) {
    EXPECT_TRUE(nearestSegment(*skeleton, node->position())->hasNode(*node));
  }
  // A point outside the box still gets an answer, the element at the closest corner.
  EXPECT_TRUE(enclosingElement(*skeleton, {-5, -5, -5})->hasNode(skeleton->getNode(0)));
  EXPECT_EQ(nearestNode(*skeleton, {5, 5, 5})->position(), awkwardBox);

  const auto findsNothing = [](CSkeletonBase& s, const Coord3D& p) {
    return !enclosingElement(s, p) && !nearestNode(s, p) && !nearestSegment(s, p) &&
           !nearestFace(s, p);
  };
  // A coordinate that is not a number and a skeleton without any nodes both have to give null from
  // all four searches.
  EXPECT_TRUE(findsNothing(*skeleton, {0, NAN, 0}));
  EXPECT_TRUE(findsNothing(*newCSkeleton(*microstructure), {}));
}

TEST_F(Queries, StatisticsStayCachedUntilTheStampMoves) {
  EXPECT_EQ(skeleton->getIllegalCount() + skeleton->getSuspectCount(), 0);
  CSkeletonNode& node = skeleton->getNode(gridNodeIndex({3, 2, 4}, {1, 1, 1}));
  // A layer of cubes is 1.1 / 4 = 0.275 high, so this carries the node past the layers above it
  // and turns elements inside out.
  node.moveBy({0, 0, 0.6});
  const int illegal = std::ssize(skeleton->getIllegalElements());
  EXPECT_GT(illegal, 0);
  // The list above was made from the present positions, but the count still dates from before the
  // move.
  EXPECT_EQ(skeleton->getIllegalCount(), 0);
  EXPECT_FALSE(skeleton->checkIllegality());

  skeleton->backdateIllegalityTimeStamp();
  EXPECT_EQ(skeleton->getIllegalCount(), illegal);
  EXPECT_TRUE(skeleton->illegal());

  node.moveBack();
  // Moving the node back does not refresh the cached answer either; the new timestamp on the next
  // line does.
  EXPECT_TRUE(skeleton->checkIllegality());
  skeleton->incrementTimestamp();
  EXPECT_FALSE(skeleton->checkIllegality());
  microstructure->recategorize();
  // Compares addresses, so the skeleton must hand out the stamp of the microstructure itself and
  // not an equal one.
  EXPECT_EQ(&skeleton->getTimeStamp(), &microstructure->getTimeStamp());
}

TEST_F(Queries, TheSanityCheckNamesWhatIsBroken) {
  const auto cube = makeGrid(*microstructure, {1, 1, 1});
  CSkeletonElement& corner = cube->getElement(0);
  CSkeletonNode& tip = corner.node(0);
  // Cuts the link on one side only, as the element still has the node. No other element of the
  // single cube uses this corner, so the node is left with none.
  tip.removeElement(corner);
  std::string expected = concat("Element ", corner.getUid(), " is missing from node ", tip.getUid(),
                                "'s list of elements\nNode ", tip.getUid(), " has no elements\n");
  for (const CSkeletonFace* face : cube->faces()) {
    if (&face->node(0) != &tip) continue;
    expected += concat("Face ", face->getUid(), " has the wrong number of elements\n");
  }
  EXPECT_EQ(sanityCheck(*cube), expected);
}

TEST_F(Queries, ComparisonGivesTheFirstDifference) {
  const auto cube = [&](auto... arrangement) {
    return makeGrid(*microstructure, {1, 1, 1}, arrangement...);
  };
  const auto other = makeMicrostructure({1, 1, 1}, {1, 1, 1});
  EXPECT_EQ(compare(*skeleton, *makeGrid(*other, {3, 2, 4}), 1), "Size mismatch");
  // The node counts, 8 and 60, differ as well, but elements are compared first.
  EXPECT_EQ(compare(*cube(), *skeleton, 1), "Element count mismatch 5 120");
  EXPECT_EQ(compare(*cube(), *cube(TetArrangement::moderate), 1), "Element node indexing mismatch");

  const auto changed = cube();
  changed->getNode(0).unconstrainedMoveTo({0.5, 0, 0});
  // The node has moved by exactly 0.5, and a distance equal to the tolerance still passes.
  EXPECT_EQ(compare(*cube(), *changed, 0.5), "");
  EXPECT_EQ(compare(*cube(), *changed, 0.49), "Node outside of tolerance (0,0,0) (0.5,0,0)");
  changed->getNode(0).unconstrainedMoveTo({NAN, 0, 0});
  // Comparisons with NaN are false, so a node must be accepted for being near enough, not rejected
  // for being too far.
  EXPECT_EQ(compare(*cube(), *changed, 9), "Node outside of tolerance (0,0,0) (nan,0,0)");
  changed->addNode({});
  // Node 0 is still at NaN, which shows that the counts are compared before the positions.
  EXPECT_EQ(compare(*cube(), *changed, 1), "Node count mismatch8 9");
}

}  // namespace
}  // namespace zem
