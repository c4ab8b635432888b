// Selections, groups and pins on their way through generations of skeletons.
#include <gtest/gtest.h>

#include "engine/skeleton/trackers/grouptracker.h"
#include "engine/skeleton/trackers/pinning.h"
#include "support/expecterror.h"
#include "support/skeletonfixtures.h"

namespace zem {
namespace {

using Indices = std::vector<int>;

Indices indicesOf(const TrackedSet& nodes) {
  Indices indices;
  for (const auto* node : nodes.as<CSkeletonNode>()) indices.push_back(node->getIndex());
  return indices;
}

/// first -> its deputy -> second -> third, each of 2 x 2 x 2 cubes.
class Generations : public testing::Test {
protected:
  // The grid has 3 x 3 x 3 nodes, and 1 + 3 * 1 + 9 * 1 = 13 is one step from the origin in each
  // direction.
  static constexpr int middle = 13;  // the node inside the box

  const std::unique_ptr<CMicrostructure> microstructure = makeMicrostructure({2, 2, 2}, {2, 2, 2});
  // Members are initialized in the order of declaration, and each skeleton here is made from one
  // declared before it.
  SkeletonOwner<CSkeleton> first = makeGrid(*microstructure, {2, 2, 2});
  SkeletonOwner<CDeputySkeleton> deputy = first->deputyCopy();
  SkeletonOwner<CSkeleton> second = first->completeCopy(), third = second->completeCopy();

  /// Node 0 of the second skeleton gets the parents 0 and 1.
  void merge() { first->getNode(1).adopt(second->getNode(0)); }
  /// Node 0 of the second skeleton gets the children 0 and 1.
  void split() { second->getNode(0).adopt(third->getNode(1)); }
};

template <class Base, class Tracker, class DeputyTracker>
class Tracked : public Generations {
protected:
  using List = std::vector<Base*>;

  Tracker one, two, three;
  // Has no selection of its own but passes on that of its sheriff, so one has to be declared
  // first.
  DeputyTracker ofDeputy{one};
  // Both lists begin with the tracker of the skeleton whose object is changed: down leads on to
  // its children, up to its parents.
  const List down{&one, &ofDeputy, &two, &three}, up{&three, &two, &ofDeputy, &one};
  // A list of one tracker keeps a change from spreading in that direction.
  const List atFirst{&one}, atThird{&three};
};

using Selections = Tracked<CSelectionTrackerBase, CSelectionTracker, CDeputySelectionTracker>;

TEST_F(Selections, AChildFollowsWhenAllItsParentsAgree) {
  merge();
  // Node 0 of the second skeleton waits for its other parent, node 1.
  select(first->getNode(0), down, atFirst);
  EXPECT_TRUE(two.empty());
  select(first->getNode(1), down, atFirst);
  EXPECT_EQ(indicesOf(two.get()), (Indices{0, 1}));
  EXPECT_EQ(indicesOf(three.get()), (Indices{0, 1}));
  // Node 1 of the second skeleton loses its only parent and is deselected. Node 0 still has parent
  // 0, and as its parents now disagree it stays as it was.
  deselect(first->getNode(1), down, atFirst);
  EXPECT_EQ(indicesOf(three.get()), Indices{0});
  EXPECT_TRUE(third->getNode(0).isSelected() && !third->getNode(1).isSelected());
  deselect(first->getNode(0), down, atFirst);
  EXPECT_TRUE(one.empty() && two.empty() && three.empty());
}

TEST_F(Selections, AParentFollowsWhenAllItsChildrenAgree) {
  split();
  select(third->getNode(0), atThird, up);
  EXPECT_TRUE(one.empty());
  select(third->getNode(1), atThird, up);
  // The second call completes the children of node 0 and also selects the only child of node 1, so
  // both parents follow.
  EXPECT_EQ(indicesOf(ofDeputy.get()), (Indices{0, 1}));
  deselect(third->getNode(1), atThird, up);
  // Node 1 has no other child and drops out, while node 0 keeps its selection as long as its
  // children disagree.
  EXPECT_EQ(indicesOf(one.get()), Indices{0});
}

TEST_F(Selections, ADeputyStandsForItsSheriffAtTheHeadOfBothLists) {
  CDeputySelectionTracker later(two), latest(later);
  // Here a deputy of a deputy leads both lists, and the change still reaches the second skeleton's
  // own tracker and goes on from there in both directions.
  select(second->getNode(4), List{&latest, &three}, List{&latest, &later, &two, &ofDeputy, &one});
  for (const auto& [tracker, skeleton] :
       {std::pair{&one, &first}, {&two, &second}, {&three, &third}}) {
    EXPECT_EQ(tracker->get().as<CSkeletonNode>(), std::vector{&(*skeleton)->getNode(4)});
  }
  // Either list being empty is an error, found before anything is changed: the flag of the node
  // stays off.
  EXPECT_THROW(select(first->getNode(0), {}, atFirst), ErrProgrammingError);
  EXPECT_THROW(select(first->getNode(0), down, {}), ErrProgrammingError);
  EXPECT_FALSE(first->getNode(0).isSelected());
}

TEST_F(Selections, ImpliedAndClonedSelectionsLeaveTheFlagsUntilWritten) {
  merge();
  select(first->getNode(1), atFirst, atFirst);
  // One selected parent is enough here, unlike in select: node 0 of the second skeleton is taken
  // although its parent 0 is not selected.
  two.implied_select(ofDeputy);
  const auto copy = two.clone();
  EXPECT_EQ(indicesOf(copy->get()), (Indices{0, 1}));

  const CSkeletonNode& node = second->getNode(0);
  EXPECT_FALSE(node.isSelected());
  copy->write();
  EXPECT_TRUE(node.isSelected());
  // Takes the flags off the nodes but keeps the selection itself, so it could be written again.
  copy->clearskeleton();
  EXPECT_TRUE(!node.isSelected() && copy->size() == 2);
  // Clearing through the deputy empties the tracker of its sheriff and resets the flags of the
  // nodes.
  ofDeputy.clear();
  EXPECT_TRUE(one.empty() && !first->getNode(1).isSelected());
}

// At the end of a test the trackers go before the skeletons, being members of the derived class.
// This test frees things the other way round.
TEST_F(Selections, ObjectsAndTrackersMayBeFreedInAnyOrder) {
  for (CSkeletonNode* node : second->nodes()) two.add(*node);
  auto copy = two.clone();
  CDeputySelectionTracker orphan(*copy);
  second->removeNode(second->getNode(middle));
  second->cleanUp();
  // Makes sure that nodes have really gone; otherwise the comparison below would prove nothing.
  ASSERT_LT(second->nnodes(), 27);
  EXPECT_TRUE(std::ranges::equal(copy->get(), second->nodes()));

  copy.reset();
  // The deputy notices that its sheriff is gone and throws when asked for its size.
  EXPECT_THROW(orphan.size(), ErrProgrammingError);
  second.reset();
  EXPECT_TRUE(two.empty());
}

class Groups : public Tracked<CGroupTrackerBase, CGroupTracker, CDeputyGroupTracker> {
protected:
  Groups() {
    // The deputy's tracker is left out because it uses the groups of one.
    for (CGroupTracker* tracker : {&one, &two, &three}) tracker->add_group("a");
  }
};

TEST_F(Groups, AChildJoinsWithAllItsParentsAndLeavesWithAny) {
  merge();
  add_to_group(first->getNode(0), "a", down, atFirst);
  EXPECT_EQ(two.get_group_size("a"), 0);
  add_to_group(first->getNode(1), "a", down, atFirst);
  EXPECT_EQ(indicesOf(three.get_group("a")), (Indices{0, 1}));
  // One parent leaving is enough to take out node 0 of the second skeleton, although its parent 1
  // is still in the group. A selection would stay in that case.
  remove_from_group(first->getNode(0), "a", down, atFirst);
  EXPECT_EQ(indicesOf(three.get_group("a")), Indices{1});
  EXPECT_TRUE(third->getNode(1).is_in_group("a") && !third->getNode(0).is_in_group("a"));
}

TEST_F(Groups, AParentJoinsAndLeavesWithTheLastOfItsChildren) {
  split();
  add_to_group(third->getNode(0), "a", atThird, up);
  EXPECT_EQ(one.get_group_size("a"), 0);
  add_to_group(third->getNode(1), "a", atThird, up);
  // Node 1 loses its only child and leaves the group, whereas node 0 stays until its child 0 has
  // left as well.
  remove_from_group(third->getNode(1), "a", atThird, up);
  EXPECT_EQ(indicesOf(ofDeputy.get_group("a")), Indices{0});
  remove_from_group(third->getNode(0), "a", atThird, up);
  EXPECT_EQ(one.get_group_size("a"), 0);
}

TEST_F(Groups, ANewSkeletonInheritsTheGroupsThatAllParentsAreIn) {
  merge();
  one.add_group("b");
  // The group is joined in the first skeleton alone, so that nodesAddGroupsDown has something left
  // to pass on.
  for (const int i : {0, 2}) add_to_group(first->getNode(i), "a", atFirst, atFirst);
  add_to_group(first->getNode(5), "b", atFirst, atFirst);

  const List later{&two, &three};
  EXPECT_ERROR(nodesAddGroupsDown(*second, later), ErrUserError, "There is no group named b");
  EXPECT_THROW(add_to_group(first->getNode(6), "b", down, atFirst), ErrUserError);
  // Neither failed call has left anything behind: no node of the second skeleton is in a, and node
  // 5 is still the only one in b.
  EXPECT_EQ(two.get_group_size("a") + one.get_group_size("b"), 1);

  for (CGroupTracker* tracker : {&two, &three}) tracker->add_group("b");
  nodesAddGroupsDown(*second, later);
  // Node 2 passes the group on. Node 0 of the second skeleton does not get it, since its other
  // parent, node 1, is not in the group.
  EXPECT_EQ(indicesOf(three.get_group("a")), Indices{2});
  EXPECT_EQ(indicesOf(two.get_group("b")), Indices{5});
}

TEST_F(Groups, AreKeptRenamedClearedAndRemoved) {
  CSkeletonNode& node = first->getNode(0);
  add_to_group(node, "a", atFirst, atFirst);
  // Adding a group that exists keeps its members, as the listing below still shows the node.
  one.add_group("a");
  one.add_group("b");
  one.add("b", first->getNode(1));
  // The renamed group takes the place of the old b, whose member, node 1, is dropped.
  one.rename_group("a", "b");
  one.add_group("c");
  EXPECT_EQ(to_string(one), concat("CGroupTracker(", &one, "; b [", node, " ]c [])"));
  // Renaming changes the tracker only; the node itself still goes by the old name.
  EXPECT_TRUE(node.is_in_group("a") && !node.is_in_group("b"));
  EXPECT_THROW(one.rename_group("a", "c"), ErrUserError);

  add_to_group(node, "c", atFirst, atFirst);
  // Clearing and removing a group, unlike renaming it, also update the nodes that were in it.
  one.clear_group("c");
  EXPECT_TRUE(one.get_group("c").empty() && !node.is_in_group("c"));
  add_to_group(node, "c", atFirst, atFirst);
  one.remove_group("c");
  EXPECT_FALSE(node.is_in_group("c"));
  EXPECT_THROW(one.get_group("c"), ErrUserError);
}

class Pins : public Generations {
protected:
  using List = std::vector<CPinnedNodeTracker*>;

  CPinnedNodeTracker one{*first}, two{*second}, three{*third};
  // Made from a skeleton and not from another tracker: this deputy keeps pins of its own, because
  // its nodes may stand elsewhere.
  CDeputyPinnedNodeTracker ofDeputy{*deputy};
  const List down{&one, &ofDeputy, &two, &three}, up{&three, &two, &ofDeputy, &one};
  const Coord3D step{0.1, 0, 0};

  // Lists the sizes from the oldest skeleton to the newest, in the order of down.
  Indices sizes() const { return {one.size(), ofDeputy.size(), two.size(), three.size()}; }
};

TEST_F(Pins, TravelBothWaysAndComeOutAgain) {
  CSkeletonNode& node = second->getNode(middle);
  const List later{&two, &three}, earlier{&two, &ofDeputy, &one};
  pin(node, later, earlier);
  EXPECT_EQ(sizes(), (Indices{1, 1, 1, 1}));
  EXPECT_EQ(one.get().as<CSkeletonNode>(), std::vector{&first->getNode(middle)});
  // The third skeleton's tracker holds the node already, but the node is not marked until write is
  // called.
  EXPECT_TRUE(node.pinned() && !third->getNode(middle).pinned());
  three.write();
  EXPECT_TRUE(third->getNode(middle).pinned());
  three.clearskeleton();
  EXPECT_FALSE(third->getNode(middle).pinned());

  unpin(node, later, earlier);
  EXPECT_EQ(sizes(), (Indices{0, 0, 0, 0}));
  EXPECT_FALSE(node.pinned());
}

TEST_F(Pins, StopAtTheFirstSkeletonThatHasTheNodeElsewhere) {
  deputy->moveNodeBy(first->getNode(middle), step);
  // The deputy uses the nodes of the first skeleton, so after the move that skeleton has to be
  // made active again for its own positions to count.
  first->activate();
  pin(first->getNode(middle), down, {});
  // The second skeleton has the node where the first has it, but the pin does not get past the
  // deputy in between.
  EXPECT_EQ(sizes(), (Indices{1, 0, 0, 0}));
  one.clear();
  pin(third->getNode(middle), List{&three}, up);
  // Coming from the other end, the pin stops before the deputy and so never reaches the first
  // skeleton.
  EXPECT_EQ(sizes(), (Indices{0, 0, 1, 1}));

  second->getNode(0).unconstrainedMoveTo(step);
  pin(first->getNode(0), down, {});
  // Node 0 is added to the first two trackers only. The other two still hold the middle node from
  // before, which makes it 1 for each.
  EXPECT_EQ(sizes(), (Indices{1, 1, 1, 1}));
}

TEST_F(Pins, AreImpliedOnlyWhereTheNodeHasStayed) {
  for (const int i : {0, 1, middle}) one.add(first->getNode(i));
  deputy->moveNodeBy(first->getNode(middle), step);
  ofDeputy.implied_pin(one);
  // The middle node has moved in the deputy, so its pin is not taken over.
  EXPECT_EQ(indicesOf(ofDeputy.get()), (Indices{0, 1}));
  second->getNode(0).unconstrainedMoveTo(step);
  // A clone serves as the source just as well; node 0 has moved in the second skeleton, which
  // leaves node 1.
  two.implied_pin(*ofDeputy.clone());
  EXPECT_EQ(two.get().as<CSkeletonNode>(), std::vector{&second->getNode(1)});
  EXPECT_TRUE(to_string(*ofDeputy.clone()).starts_with("CDeputyPinnedNodeTracker(0x"));
}

TEST_F(Pins, AreChosenFromSelections) {
  CSelectionTracker elements, faces, segments, nodes;
  for (auto* element : first->elements()) elements.add(*element);
  for (auto* face : first->faces()) {
    // Picks the faces in the plane x = 1, which cuts the box in half and holds 3 x 3 nodes.
    if (face->center()[0] == 1 && face->normal()[1] == 0 && face->normal()[2] == 0)
      faces.add(*face);
  }
  const List own{&one};
  const auto pinnedCounts = [&](const auto& pinSelected, const CSelectionTracker& selection) {
    Indices counts;
    // Bit 1 asks for nodes inside the box and bit 2 for those on its boundary. The 27 nodes of all
    // elements split into 1 and 26, the 9 of the middle plane into 1 and 8.
    for (const int flags : {0, 1, 2, 3}) {
      pinSelected(selection, *first, flags & 1, flags & 2, own, {});
      counts.push_back(one.size());
      // Starts the next round from nothing, as pins would otherwise add up.
      one.clear();
    }
    return counts;
  };
  EXPECT_EQ(pinnedCounts(pinSelectedElements, elements), (Indices{0, 1, 26, 27}));
  EXPECT_EQ(pinnedCounts(pinSelectedFaces, faces), (Indices{0, 1, 8, 9}));

  segments.add(*first->findExistingSegment(first->getNode(0), first->getNode(1)));
  nodes.add(first->getNode(0));
  pinSelectedSegments(segments, own, {});
  unpinSelection(nodes, own, {});
  // The segment pins both its nodes, 0 and 1, and unpinning the selected node 0 leaves the other.
  EXPECT_EQ(indicesOf(one.get()), Indices{1});
  // Only nodes can be pinned directly, so a selection of faces is refused.
  EXPECT_THROW(pinSelection(faces, own, {}), ErrProgrammingError);
}

TEST_F(Pins, AnEmptyListOrAFreedSkeletonChangesNothing) {
  third.reset();
  // The first list must not be empty, while an empty second one is accepted in the tests above.
  EXPECT_THROW(pin(first->getNode(0), {}, {}), ErrProgrammingError);
  // The tracker of the freed skeleton comes last in the list, yet the first one stays empty: the
  // whole list is checked before any node is pinned.
  EXPECT_THROW(pin(first->getNode(0), down, {}), ErrProgrammingError);
  EXPECT_TRUE(one.empty() && !first->getNode(0).pinned());
}

}  // namespace
}  // namespace zem
