// Provisional changes: judging leaves the skeleton as it was, and accepting makes the change.
#include "engine/modifiers/provisionalchanges.h"

#include <gtest/gtest.h>

#include "engine/skeleton/adjacency.h"
#include "engine/skeleton/homogeneity.h"
#include "support/expecterror.h"
#include "support/skeletonfixtures.h"

namespace zem {
namespace {

/// Two categories, split at x = 0.05, so that moves change homogeneity.
class Changes : public testing::Test {
protected:
  const std::unique_ptr<CMicrostructure> microstructure = makeMicrostructure(
      {4, 5, 6}, awkwardBox, [](const ICoord3D& voxel) { return voxel[0] < 2 ? 0 : 1; });
  SkeletonOwner<CSkeleton> skeleton = makeJitteredGrid(*microstructure, {3, 2, 4});
  CSkeletonNode& inner = skeleton->getNode(gridNodeIndex({3, 2, 4}, {1, 1, 2}));
  const Coord3D home = inner.position();
  const Coord3D nudge{0.004, -0.01, 0.05};
  static constexpr double alpha = 0.7;

  /// The mean energy of the elements with the node at that place, found by moving it there.
  double meanEnergyWith(CSkeletonNode& node, const Coord3D& place) {
    // The energy is computed from the corner positions themselves, not from what the elements
    // keep, so it is a check independent of the changes. The node is put back at the end, which
    // lets two calls stand in one expression whatever their order.
    skeleton->moveNodeTo(node, place);
    double sum = 0;
    for (const CSkeletonElement* element : node.elements()) {
      sum += energyTotal(skeleton->buildVSBs(), element->positions(), alpha);
    }
    node.moveBack();
    return sum / static_cast<double>(node.nElements());
  }

  std::vector<Coord3D> positions() const {
    std::vector<Coord3D> all;
    for (const CSkeletonNode* node : skeleton->nodes()) all.push_back(node->position());
    return all;
  }
};

TEST_F(Changes, OfMovesAloneJudgeTheMeanEnergyOfTheNodesElementsAndPutThemBack) {
  const double expected = meanEnergyWith(inner, home + nudge) - meanEnergyWith(inner, home);
  const std::vector<Coord3D> before = positions();

  ProvisionalChanges change(*skeleton, "trial");
  change.moveNode(inner, home - nudge);
  change.moveNode(inner, home + nudge);  // the last entry holds
  // A move keeps the elements and only changes their shape, so what the change takes away and what
  // it puts in are the same list.
  EXPECT_EQ(change.oldElements(), change.newElements());
  EXPECT_EQ(change.oldElements().size(), inner.elements().size());
  EXPECT_FALSE(change.illegal());
  EXPECT_FALSE(change.suspect());
  EXPECT_NEAR(change.deltaE(alpha), expected, 1e-14);
  EXPECT_EQ(positions(), before);

  // The first value stays.
  change.moveNode(skeleton->getNode(inner.getIndex() + 1), home);
  EXPECT_EQ(change.deltaE(alpha), change.deltaE(0));
  EXPECT_NEAR(change.deltaE(0), expected, 1e-14);
  EXPECT_EQ(positions(), before);
}

TEST_F(Changes, GiveTheirNodesTheirLastPlaceAndMobilityWhenAccepted) {
  CSkeletonNode& other = skeleton->getNode(inner.getIndex() + 1);
  const Coord3D otherHome = other.position();
  ProvisionalChanges change(*skeleton, "moves");
  change.moveNode(inner, home - nudge, std::array{true, true, true});
  // A later entry for the same node replaces both the place and the mobility of the earlier one.
  change.moveNode(inner, home + nudge, std::array{false, true, false});
  change.moveNode(other, otherHome + nudge);  // keeps its mobility
  change.accept();
  EXPECT_EQ(inner.position(), home + nudge);
  EXPECT_FALSE(inner.movable_x() || inner.movable_z());
  EXPECT_TRUE(inner.movable_y());
  EXPECT_EQ(other.position(), otherHome + nudge);
  EXPECT_TRUE(other.movable_x() && other.movable_y() && other.movable_z());
  skeleton->cleanUp();
  EXPECT_EQ(brokenInvariants(*skeleton), "");
}

TEST_F(Changes, OfARemovalAloneLoseTheMeanEnergyOfWhatGoes) {
  ProvisionalChanges change(*skeleton, "removal");
  const auto elements = skeleton->elements();
  // An element away from the node, so the change touches one more element than the node has.
  CSkeletonElement& element =
      **std::ranges::find_if(elements, [&](const auto* e) { return !e->hasNode(inner); });
  change.moveNode(inner, home + nudge);
  change.removeElement(element);
  change.removeElement(*inner.elements()[0]);
  // With n elements at the node the change now holds n + 1 old ones, two of them removed, which
  // leaves n - 1.
  EXPECT_EQ(change.newElements().size(), inner.elements().size() - 1);
  // The first of these is already removed and must not count twice.
  change.removeElements(
      std::vector<CSkeletonElement*>(inner.elements().begin(), inner.elements().end()));
  EXPECT_TRUE(change.newElements().empty());

  double sum = 0;
  for (const CSkeletonElement* e : change.oldElements()) sum += e->energyTotal(*skeleton, alpha);
  // Nothing is left, so the mean of the new energies counts as zero and the change is minus the
  // mean of the old ones.
  EXPECT_NEAR(change.deltaE(alpha), -sum / static_cast<double>(change.oldElements().size()), 1e-14);
  // Nothing fills the room of the removed elements, so the volumes before and after differ.
  EXPECT_ERROR(change.checkVolume(), ErrProgrammingError,
               "ProvisionalChanges: total volume is incorrect");
  EXPECT_EQ(inner.position(), home);
}

TEST(Suspect, CountsAsIllegalOnlyInAChangeOfASheriff) {
  const auto microstructure = makeMicrostructure({2, 2, 2}, {2, 2, 2});
  const auto skeleton = newCSkeleton(*microstructure);
  for (const Coord3D& p :
       {Coord3D{0.5, 0.5, 0.5}, {1.5, 0.5, 0.5}, {0.5, 1.5, 0.5}, {0.5, 0.5, 1.5}}) {
    skeleton->addNode(p);
  }
  skeleton->createElement({0, 1, 2, 3});
  CSkeletonNode& apex = skeleton->getNode(3);
  // The base lies at z = 0.5. Flat leaves a height of 1e-6 above it, a positive volume of about
  // 1.7e-7; inverted lies 0.1 below it, which turns the volume negative.
  const Coord3D flat{0.8, 0.8, 0.5 + 1e-6}, inverted{0.8, 0.8, 0.4};

  // The same flat place is judged twice, here on the skeleton itself and below on a deputy, where
  // suspect and illegal stay apart.
  ProvisionalChanges sheriffs(*skeleton, "flatten");
  sheriffs.moveNode(apex, flat);
  EXPECT_TRUE(sheriffs.illegal());
  EXPECT_TRUE(sheriffs.suspect());

  const auto deputy = skeleton->deputyCopy();
  DeputyProvisionalChanges flattening(*deputy, "flatten"), inverting(*deputy, "invert");
  flattening.moveNode(apex, flat);
  inverting.moveNode(apex, inverted);
  EXPECT_FALSE(flattening.illegal());
  EXPECT_TRUE(flattening.suspect());
  EXPECT_TRUE(inverting.illegal());
  EXPECT_FALSE(inverting.suspect());
  EXPECT_EQ(apex.position(), Coord3D(0.5, 0.5, 1.5));
}

TEST_F(Changes, OfADeputyJudgeItsPositionsAndKeepTheHomogeneityTheyFound) {
  const auto deputy = skeleton->deputyCopy();
  const double expected = meanEnergyWith(inner, home + nudge) - meanEnergyWith(inner, home);
  const Coord3D elsewhere = home + Coord3D{0.001, 0.001, 0.001};
  deputy->activate();

  DeputyProvisionalChanges change(*deputy, "fiddlenodes");
  change.moveNode(inner, home - nudge);
  change.moveNode(inner, home + nudge);
  // Each move lists the elements of its node again. The mean energy is not affected, as a doubled
  // sum is divided by a doubled number.
  EXPECT_EQ(change.elements().size(), 2 * inner.elements().size());
  EXPECT_NEAR(change.deltaE(alpha), expected, 1e-14);
  EXPECT_EQ(inner.position(), home);

  change.accept();
  EXPECT_EQ(inner.position(), home + nudge);
  EXPECT_EQ(deputy->getMovedNodes().size(), 1u);
  for (const CSkeletonElement* element : inner.elements()) {
    // Accepting hands the homogeneity found while judging to the elements, marked as current, so
    // it need not be computed again. It must equal a fresh computation exactly.
    EXPECT_TRUE(element->homogeneityIsCurrent(*microstructure));
    const HomogeneityData fresh = c_homogeneity(skeleton->buildVSBs(), element->positions());
    EXPECT_EQ(element->homogeneityCache().data().homogeneity, fresh.homogeneity);
  }
  skeleton->activate();
  EXPECT_EQ(inner.position(), home);
  EXPECT_NE(inner.position(), elsewhere);
}

TEST_F(Changes, OfADeputyJudgeAlikeThroughAMemo) {
  const auto deputy = skeleton->deputyCopy();
  deputy->activate();
  HomogeneityMemo memo(*deputy);
  std::vector<tet::Corners> places;
  for (const CSkeletonElement* element : inner.elements()) {
    tet::Corners corners = element->positions();
    // Puts the node's new place at its own corner, in the element's order of corners, which is the
    // form in which the memo is asked.
    corners[element->getNodeIndexIntoList(inner)] = home + nudge;
    places.push_back(corners);
  }
  memo.prefetch(places);
  for (const tet::Corners& corners : places) {
    EXPECT_EQ(memo.at(corners).homogeneity,
              c_homogeneity(skeleton->buildVSBs(), corners).homogeneity);
  }

  DeputyProvisionalChanges plain(*deputy, "plain"), remembering(*deputy, "memo", &memo);
  for (DeputyProvisionalChanges* change : {&plain, &remembering}) {
    change->moveNode(inner, home + nudge);
  }
  // Exact equality: the memo may save work but must not alter even the last digit.
  EXPECT_EQ(remembering.deltaE(alpha), plain.deltaE(alpha));
  remembering.accept();
  for (const CSkeletonElement* element : inner.elements()) {
    EXPECT_TRUE(element->homogeneityIsCurrent(*microstructure));
    EXPECT_EQ(element->homogeneityCache().data().homogeneity,
              c_homogeneity(skeleton->buildVSBs(), element->positions()).homogeneity);
  }
}

// Threads judge changes at once through the memo, which must not grow meanwhile: a place that it
// has not found is a fault of the caller.
TEST_F(Changes, OfADeputyRefuseToBeJudgedThroughAMemoThatLacksTheirPlaces) {
  const auto deputy = skeleton->deputyCopy();
  deputy->activate();
  HomogeneityMemo memo(*deputy);
  DeputyProvisionalChanges remembering(*deputy, "memo", &memo);
  remembering.moveNode(inner, home + nudge);
  EXPECT_THROW(remembering.judge(alpha), ErrProgrammingError);
  const CSkeletonElement& first = *inner.elements().front();
  tet::Corners place = first.positions();
  place[first.getNodeIndexIntoList(inner)] = home + nudge;
  // find() answers null for a place that the memo lacks, where at() throws, so callers who are not
  // sure of a place use find().
  EXPECT_EQ(memo.find(place), nullptr);
  EXPECT_THROW(memo.at(place), ErrProgrammingError);
}

TEST_F(Changes, OfADeputyJudgeAlikeWithPartOfTheirPlacesRemembered) {
  const auto deputy = skeleton->deputyCopy();
  deputy->activate();
  HomogeneityMemo memo(*deputy);
  // The memo already has the first element where the change puts it, and is asked for one place
  // twice.
  const CSkeletonElement& first = *inner.elements().front();
  tet::Corners known = first.positions();
  known[first.getNodeIndexIntoList(inner)] = home + nudge;
  memo.prefetch(std::vector{known});
  EXPECT_NE(memo.find(known), nullptr);

  DeputyProvisionalChanges plain(*deputy, "plain"), remembering(*deputy, "memo", &memo);
  for (DeputyProvisionalChanges* change : {&plain, &remembering}) {
    change->moveNode(inner, home + nudge);
  }
  // The order is fixed: look up what the memo has, collect the places it lacks, prefetch these,
  // and judge last. judge() reads the memo without adding to it and throws if a place is missing.
  remembering.lookUp();
  std::vector<tet::Corners> places;
  ASSERT_TRUE(remembering.addPlaces(places));
  EXPECT_EQ(places.size(), inner.elements().size() - 1);
  EXPECT_EQ(std::ranges::count(places, known), 0);
  // A place given twice in one batch must be found like the others.
  places.push_back(places.front());
  remembering.refreshElements(alpha);
  memo.prefetch(places);
  for (const tet::Corners& corners : places) {
    ASSERT_NE(memo.find(corners), nullptr);
    EXPECT_EQ(memo.find(corners)->homogeneity,
              c_homogeneity(skeleton->buildVSBs(), corners).homogeneity);
  }
  remembering.judge(alpha);
  EXPECT_EQ(remembering.deltaE(alpha), plain.deltaE(alpha));
}

TEST_F(Changes, OfAMergeReplaceTheNodesElementsAndKeepEveryParentLink) {
  auto copy = skeleton->completeCopy();
  // Counted after the copy, which makes elements too, so that a later difference comes from merges
  // alone.
  const long liveElements = get_globalElementCount();

  // Refusals: a corner that cannot move, nodes that no segment joins.
  CSkeletonNode& corner = copy->getNode(0);
  for (CSkeletonNode* neighbour : getNeighborNodes(corner)) {
    EXPECT_EQ(mergeNode(*copy, corner, *neighbour), nullptr);
  }
  EXPECT_EQ(mergeNode(*copy, copy->getNode(0), copy->getNode(copy->nnodes() - 1)), nullptr);

  CSkeletonNode& node = *inner.last_child<CSkeletonNode>();
  const Coord3D where = node.position();
  CSkeletonNode* found = nullptr;
  for (CSkeletonNode* neighbour : getNeighborNodes(node)) {
    // The merge is dropped at the end of the round; until then its substitute elements exist,
    // which the count shows, but the node has not moved.
    const auto unaccepted = mergeNode(*copy, node, *neighbour);
    EXPECT_EQ(node.position(), where);
    if (unaccepted == nullptr) continue;
    EXPECT_GT(get_globalElementCount(), liveElements);
    found = neighbour;
    break;
  }
  ASSERT_NE(found, nullptr);
  CSkeletonNode& target = *found;
  EXPECT_EQ(get_globalElementCount(), liveElements);
  EXPECT_EQ(node.position(), where);

  const auto merge = mergeNode(*copy, node, target);
  ASSERT_NE(merge, nullptr);
  EXPECT_EQ(merge->reason(), "mergeNode");
  // These are the elements that hold both node and target and would end up flat. The node's other
  // elements each get a substitute with the target in the node's place: of 20 elements with 4
  // removed, for instance, 16 would be substituted.
  const int collapsing = static_cast<int>(merge->removed().size());
  EXPECT_GT(collapsing, 0);
  EXPECT_EQ(merge->substitutions().size(), node.elements().size() - collapsing);
  // What the substitutes gain in volume must equal what the removed elements give up.
  EXPECT_NO_THROW(merge->checkVolume());
  const int elementsBefore = copy->nelements(), nodesBefore = copy->nnodes();
  merge->accept();
  copy->cleanUp();

  EXPECT_EQ(copy->nelements(), elementsBefore - collapsing);
  EXPECT_EQ(copy->nnodes(), nodesBefore - 1);
  EXPECT_EQ(brokenInvariants(*copy), "");
  // The target takes over the merged node's link to its parent, next to its own.
  EXPECT_TRUE(target.inList(inner.getChildren()));
  // Every object still comes from the skeleton before, so that groups and selections carry up.
  const auto hasParent = [](const CSkeletonSelectable* object) {
    // The link must hold in both directions: a parent that does not list the object as its child
    // would not lead down to it.
    return !object->getParents().empty() && object->inList(object->getParents()[0]->getChildren());
  };
  EXPECT_TRUE(std::ranges::all_of(copy->elements(), hasParent));
  EXPECT_TRUE(std::ranges::all_of(copy->segments(), hasParent));
  EXPECT_TRUE(std::ranges::all_of(copy->faces(), hasParent));
}

TEST_F(Changes, OfAnInsertionTakeTheirNodesOutWhenTheyLose) {
  // The node enters the skeleton at once; addNode() on the insertion only records it, so a losing
  // change has to take it out again.
  CSkeletonNode& added = skeleton->addNode(home + nudge);
  ProvisionalInsertion insertion(*skeleton, "insert");
  insertion.addNode(added);
  insertion.removeAddedNodes();
  // Taking out only marks the node, and cleanUp() then drops it from the skeleton.
  EXPECT_TRUE(added.isDefunct());
  skeleton->cleanUp();
  EXPECT_EQ(brokenInvariants(*skeleton), "");
}

}  // namespace
}  // namespace zem
