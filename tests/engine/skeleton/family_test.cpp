// Moves and their undoing, deputies, copies and clean-up.
#include <algorithm>
#include <random>

#include <gtest/gtest.h>
#include <vtkUnstructuredGrid.h>

#include "engine/skeleton/adjacency.h"
#include "engine/skeleton/comparison.h"
#include "engine/skeleton/location.h"
#include "support/expecterror.h"
#include "support/skeletonfixtures.h"

namespace zem {
namespace {

// The node inner is one grid step from three sides of the box and is free to move along all axes.
// Its position is copied into home before a test body runs, so home stays what it was however the
// node moves.
class Family : public testing::Test, public JitteredGrid {
protected:
  CSkeletonNode& inner = skeleton->getNode(gridNodeIndex({3, 2, 4}, {1, 1, 1}));
  const Coord3D home = inner.position(), step{0.001, 0.002, 0.003};

  /// Cuts the element in four round a new node, which it returns.
  CSkeletonNode& split(CSkeleton& owner, CSkeletonElement& element) {
    CSkeletonNode& center = owner.addNode(element.center());
    for (int i = 0; i < 4; ++i) {
      // Swapping two nodes changes the sign of a tetrahedron's volume. Taken as a, c, b, the face
      // and the centre make an element the right way out; a, b, c would make it inverted.
      const auto [a, b, c] = element.getFaceNodes(i);
      owner.acceptProvisionalElement(std::make_unique<CSkeletonElement>(
          CSkeletonElement::Nodes{a, c, b, &center}, element.getParents(), "split"));
    }
    // The element goes last, since the loop still reads its faces and parents. It passes its
    // parents on, so the four pieces become children of whatever it was a child of.
    owner.removeElement(element);
    return center;
  }
};

// Asks for the positions as this member sees them, whichever member of the family is active.
std::vector<Coord3D> positionsIn(const CSkeletonBase& member) {
  std::vector<Coord3D> positions;
  for (const auto* node : member.nodes())
    positions.push_back(member.nodePositionForSkeleton(*node));
  return positions;
}

TEST_F(Family, ANodeMovesAlongItsFreeAxesAndUndoesOneMove) {
  // Without an earlier move there is nothing to undo, and the node stays.
  inner.moveBack();
  EXPECT_EQ(inner.position(), home);

  inner.setMobility(1, false);
  // The target differs from home along y, which is held, so the node can't get there exactly. The
  // moves still succeed, along x and z only.
  EXPECT_FALSE(inner.canMoveTo(home + step));
  EXPECT_TRUE(inner.moveBy(step) && inner.moveTo({1, 2, 3}));
  EXPECT_EQ(inner.position(), Coord3D(1, home[1], 3));
  inner.moveBack();
  // Only the last move is remembered. The first call undoes moveTo and the second does nothing, so
  // the node stays where moveBy had put it.
  inner.moveBack();
  const Coord3D between = home + Coord3D(step[0], 0, step[2]);
  EXPECT_EQ(inner.position(), between);

  inner.moveBy({0, 0, 4});
  // Fractions of 0 and 1.5 change nothing, and 0.3 takes back 0.3 of the 4, which leaves 2.8. The
  // start of the move is still remembered afterwards, so a fraction of 1 returns to it exactly.
  for (const double fraction : {0.0, 1.5, 0.3}) inner.moveBackScaled(fraction);
  EXPECT_EQ(inner.position()[0], between[0]);
  EXPECT_DOUBLE_EQ(inner.position()[2], between[2] + 2.8);
  inner.moveBackScaled(1);
  EXPECT_EQ(inner.position(), between);

  inner.setPinned(true);
  EXPECT_FALSE(inner.moveBy(step) || inner.movable());
}

// The volume stands for any value that depends on where the element's nodes are.
TEST_F(Family, ACachedValueThatCountsAsCurrentIsRight) {
  const auto cube = makeGrid(*microstructure, {1, 1, 1});
  const auto deputy = cube->deputyCopy();
  CSkeletonElement& element = cube->getElement(4);
  std::mt19937 random(3);
  int reused = 0;
  for (int i = 0; i < 20'000; ++i) {
    CSkeletonNode& node = element.node(random() % 2);
    // Corner nodes of the box can't move along x until they are set free.
    node.setMobility(0, true);
    switch (random() % 8) {
      case 0: node.moveBy({1e-5 * (random() % 100), 0, 0}); break;
      case 1: deputy->moveNodeBy(node, {-1e-5 * (random() % 100), 0, 0}); break;
      case 2: node.moveBackScaled(0.5); break;
      case 3: cube->activate(); break;
      case 4:
      case 5: node.moveBack(); break;
      default:
        if (element.homogeneityIsCurrent(*microstructure)) {
          // Exact equality is right: the same positions give the same bits, so any difference
          // means that a stale value passed for a current one.
          ASSERT_EQ(element.homogeneityCache().data().homogeneity, element.volume()) << i;
          ++reused;
        } else {
          element.homogeneityCache().store({element.volume(), 0});
        }
    }
  }
  // Without this bound the test would also pass if the cache were never current.
  EXPECT_GT(reused, 1000);
}

TEST_F(Family, ARejectedTrialCostsNoValue) {
  CSkeletonElement& element = inner.getElement(0);
  // Picks another node of the element: the comparison gives index 1 if node 0 is inner, and 0
  // otherwise.
  CSkeletonNode& other = element.node(&element.node(0) == &inner);
  element.homogeneityCache().store({0.25, 1});
  inner.moveBy(step);
  other.unconstrainedMoveTo(other.position() + step);
  // A value stored in the middle of the trial must not displace the one from before it. Once both
  // nodes are back, 0.25 counts as current again.
  element.homogeneityCache().store({0.75, 2});
  inner.moveBack();
  other.moveBack();
  EXPECT_TRUE(element.homogeneityIsCurrent(*microstructure));
  EXPECT_EQ(element.homogeneityCache().data().homogeneity, 0.25);
  // No node has moved, but the value also depends on the voxel categories.
  microstructure->recategorize();
  EXPECT_FALSE(element.homogeneityIsCurrent(*microstructure));
}

// Random operations on a growing and shrinking set of deputies, each paired with a plain list of
// the positions it should show. All of them share the sheriff's node objects, so a move made for
// one must not show through in another.
TEST_F(Family, EachDeputyKeepsItsOwnPositions) {
  const std::vector<Coord3D> sheriffs = positionsIn(*skeleton);
  std::vector<std::pair<SkeletonOwner<CDeputySkeleton>, std::vector<Coord3D>>> deputies;
  deputies.emplace_back(skeleton->deputyCopy(), sheriffs);
  std::mt19937 random(7);
  for (int i = 0; i < 1000; ++i) {
    const auto chosen = deputies.begin() + random() % deputies.size();
    auto& [deputy, model] = *chosen;
    // Indices run fastest along z, so these are the nodes at z steps 1, 2 and 3 of 4, all inside
    // the box.
    CSkeletonNode& node = skeleton->getNode(inner.getIndex() + random() % 3);
    switch (random() % 6) {
      case 0: deputy->activate(); break;
      case 1: skeleton->activate(); break;
      case 2:
        deputy->moveNodeBy(node, step);
        model[node.getIndex()] += step;
        break;
      case 3:
        // A move and its undoing leave the deputy's model as it was.
        deputy->moveNodeBy(node, step);
        deputy->moveNodeBack(node);
        break;
      // Adding to or erasing from the vector may leave chosen, deputy and model dangling. They are
      // not used after the switch; the checks walk the vector anew.
      case 4: deputies.emplace_back(deputy->deputyCopy(), std::vector(model)); break;
      default:
        // At least two deputies remain, so the choice above never divides by zero.
        if (deputies.size() > 2) deputies.erase(chosen);
    }
    ASSERT_EQ(positionsIn(*skeleton), sheriffs);
    for (const auto& [member, expected] : deputies) ASSERT_EQ(positionsIn(*member), expected);
  }
  EXPECT_EQ(skeleton->nDeputies(), std::ssize(deputies));
  deputies.clear();
  EXPECT_EQ(inner.position(), home);
  EXPECT_EQ(brokenInvariants(*skeleton), "");
}

TEST_F(Family, MembersAndTheMicrostructureGoInAnyOrder) {
  const long nodes = get_globalNodeCount();
  auto own = makeMicrostructure({1, 1, 1}, awkwardBox);
  auto sheriff = makeGrid(*own, {2, 2, 2});
  auto child = sheriff->completeCopy();
  auto listed = sheriff->deputyCopy(), removed = listed->deputyCopy();
  // The middle one of 27 nodes, at the centre of the box.
  CSkeletonNode& node = sheriff->getNode(13);
  removed->moveNodeBy(node, step);
  // The removed deputy was the active one after its move, so the node must show the sheriff's
  // position again.
  sheriff->removeDeputy(*removed);
  EXPECT_EQ(node.position(), awkwardBox / 2);
  EXPECT_EQ(sheriff->getDeputyList(), std::vector{listed.get()});
  // The node belongs to another family.
  EXPECT_THROW(listed->moveNodeBy(inner, step), ErrProgrammingError);

  // The microstructure goes first, then the sheriff, then a deputy. The last member has to keep
  // the shared nodes alive, though whatever needs the microstructure now throws.
  own.reset();
  sheriff.reset();
  listed.reset();
  EXPECT_ERROR(node.active(*removed), ErrProgrammingError,
               "The skeleton's microstructure does not exist");
  removed->activate();
  EXPECT_EQ(brokenInvariants(*removed), "");
  removed.reset();
  // The parent died with the last member of its family, and the child must not keep a pointer to
  // it.
  EXPECT_EQ(child->getNode(13).last_parent(), nullptr);
  child.reset();
  EXPECT_EQ(get_globalNodeCount(), nodes);
}

TEST_F(Family, ACopyIsMadeOfChildrenWhereTheActiveMemberHasThem) {
  inner.setPinned(true);
  inner.getElement(0).homogeneityCache().store({0.5, 0});
  const auto copy = skeleton->completeCopy();
  mapBoundaries(*skeleton, *copy);
  EXPECT_EQ(compare(*skeleton, *copy, 0), "");
  const auto areChildren = [](const auto& objects, const auto& copies) {
    // Pairs the objects by position, and fails if the numbers differ.
    return std::ranges::equal(objects, copies, [](auto* object, auto* child) {
      return object->last_child() == child && child->last_parent() == object;
    });
  };
  EXPECT_TRUE(areChildren(skeleton->nodes(), copy->nodes()));
  EXPECT_TRUE(areChildren(skeleton->segments(), copy->segments()));
  EXPECT_TRUE(areChildren(skeleton->faces(), copy->faces()));
  EXPECT_TRUE(areChildren(skeleton->elements(), copy->elements()));
  const CSkeletonNode& child = *inner.last_child<CSkeletonNode>();
  EXPECT_TRUE(child.pinned() && child.getElement(0).homogeneityIsCurrent(*microstructure));

  // A pinned node would refuse the move below.
  inner.setPinned(false);
  EXPECT_EQ(skeleton->getIllegalCount(), 0);
  const auto deputy = skeleton->deputyCopy();
  // The nodes are about 0.275 apart along z, so this passes the next ones and inverts elements.
  // They are illegal in the copy only because it takes the positions of the active deputy, not the
  // sheriff's.
  deputy->moveNodeBy(inner, {0, 0, 0.6});
  EXPECT_GT(deputy->completeCopy()->getIllegalCount(), 0);
  EXPECT_EQ(deputy->nodeOnlyCopy()->nelements(), 0);
}

TEST_F(Family, MapClosesOverSharedChildren) {
  const auto copy = skeleton->nodeOnlyCopy();
  const auto old = skeleton->nodes(), young = copy->nodes();
  // Links the children in a chain. old[0] shares no child with old[2] directly but reaches it
  // through old[1], so the map has to follow links until nothing new turns up. The repeated call
  // adds no parent twice.
  young[1]->makeSibling(*young[0]);
  young[2]->makeSibling(*young[1]);
  young[2]->makeSibling(*young[1]);
  EXPECT_EQ(old[0]->map().sources, (CSkeletonSelectableList{old[0], old[1], old[2]}));
  EXPECT_EQ(old[0]->map().targets, (CSkeletonSelectableList{young[0], young[1], young[2]}));
  EXPECT_EQ(old[3]->map().sources, CSkeletonSelectableList{old[3]});
  EXPECT_EQ(young[1]->getParents().size(), 2);
}

TEST_F(Family, CleanUpRenumbersAndLetsNothingDangle) {
  const auto copy = skeleton->completeCopy();
  const auto deputy = copy->deputyCopy();
  CSkeletonElement& first = copy->getElement(0);
  const NodeArray<4> corners{&first.node(0), &first.node(1), &first.node(2), &first.node(3)};
  copy->addNode({0.01, 0.01, 0.01});  // that nothing uses
  CSkeletonNode& center = split(*copy, first);
  CSkeletonNode& kept = split(*copy, copy->getElement(50));
  // The 120 elements and 8 pieces, with the two that were split still counted. The search for a
  // node cleans up first, which leaves 126.
  EXPECT_EQ(copy->nelements(), 128);
  EXPECT_EQ(nearestNode(*copy, kept.position()), &kept);
  EXPECT_EQ(copy->nelements(), 126);
  EXPECT_EQ(skeleton->getElement(0).getChildren().size(), 4);
  EXPECT_EQ(brokenInvariants(*copy), "");

  deputy->moveNodeBy(center, step / 10);
  deputy->moveNodeBy(kept, step / 10);
  copy->activate();
  // Puts back an element with the corners of the first one, saved above, since the element itself
  // is gone.
  copy->acceptProvisionalElement(std::make_unique<CSkeletonElement>(corners));
  copy->removeElement(center.getElement(0));
  // Takes the remaining three pieces round the node with it: 126 + 1 - 4 = 123 cells.
  copy->removeNode(center);
  deputy->cleanUp();
  // The deputy had moved two nodes, and must forget the one that was removed.
  EXPECT_EQ(deputy->getMovedNodes().size(), 1);
  deputy->activate();
  EXPECT_EQ(brokenInvariants(*deputy), "");
  // The unused node and the removed centre are gone, so kept directly follows the nodes that the
  // copy began with.
  EXPECT_EQ(kept.getIndex(), skeleton->nnodes());
  EXPECT_EQ(copy->getGrid()->GetNumberOfCells(), 123);
  EXPECT_TRUE(std::ranges::is_sorted(copy->faces(), {}, &CSkeletonFace::key));
  for (CSkeletonElement* element : copy->elements()) {
    EXPECT_EQ(enclosingElement(*deputy, element->center()), element);
  }
}

}  // namespace
}  // namespace zem
