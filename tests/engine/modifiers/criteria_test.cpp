// How criteria judge and choose changes, and which elements the targets take.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "engine/modifiers/provisionalchanges.h"
#include "engine/modifiers/skelmodcriterion.h"
#include "engine/modifiers/skelmodtargets.h"
#include "support/skeletonfixtures.h"

namespace zem {
namespace {

/// A change that answers as it is told, and counts what is asked of it.
class Told final : public ProvisionalChangesBase {
public:
  Told(double dE, bool illegal = false, bool suspect = false)
      : ProvisionalChangesBase("told"), dE_(dE), illegal_(illegal), suspect_(suspect) {}

  bool illegal() override { return illegal_; }
  bool suspect() override { return suspect_; }
  void moveNode(CSkeletonNode&, const Coord3D&, std::optional<std::array<bool, 3>>) override {}
  void accept() override {}
  void removeAddedNodes() override { ++removals; }

  int removals = 0;
  double alphaAsked = -1;

private:
  double computeDeltaE(double alpha) override {
    alphaAsked = alpha;
    return dE_;
  }
  double dE_;
  bool illegal_, suspect_;
};

// Ordered comparisons with it are false, so neither a test for an energy of at most zero nor a
// search for the lowest can accept it by comparing.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

struct Choice {
  const char* what;
  std::vector<Told*> changes;
  int averageEnergyPick, unconditionalPick;  // index into changes; -1 for none
};

TEST(Criteria, ChooseTheLowestAcceptableChangeAndTheLaterOfEquals) {
  // The illegal and the suspect change have the lowest energy by far, so only their flags can keep
  // them from winning.
  Told up(0.5), down(-0.2), alsoDown(-0.2), zero(0), illegal(-9, true), suspect(-9, false, true),
      notANumber(nan), up2(0.1);
  // The picks follow from the energies: in the first list -0.2 stands at 0 and at 2, and the later
  // one wins; in the last 0.1 and 0.5 both raise the energy, so the energy test takes none and the
  // unconditional choice is the lower, at 0.
  const std::vector<Choice> choices{
      {"ties go to the later change", {&down, &up, &alsoDown}, 2, 2},
      {"illegal and suspect changes never win", {&illegal, &suspect, &up}, -1, 2},
      {"a change of no energy passes the energy test", {&up, &zero}, 1, 1},
      {"not a number never wins", {&notANumber, &up2, nullptr}, -1, 1},
      {"raising changes only win unconditionally", {&up2, &up}, -1, 0},
  };
  const AverageEnergy average(0.3);
  const Unconditional unconditional(0.3);
  // The limits are set so that they turn down none of these changes: each limited criterion must
  // pick as its plain counterpart does.
  const LimitedAverageEnergy limitedAverage(0.3, -1e9, -1e9);
  const LimitedUnconditional limitedUnconditional(0.3, 0, 0);
  const std::vector<std::pair<const CSkelModCriterion*, bool>> criteria{
      {&average, true},
      {&unconditional, false},
      {&limitedAverage, true},
      {&limitedUnconditional, false}};
  for (const Choice& choice : choices) {
    for (const auto& [criterion, testsEnergy] : criteria) {
      SCOPED_TRACE(choice.what);
      std::vector<ProvisionalChangesBase*> list(choice.changes.begin(), choice.changes.end());
      // The same changes serve in several lists and under all four criteria, so their counts grow
      // and only the difference over one call tells anything.
      std::vector<int> removalsBefore;
      removalsBefore.reserve(choice.changes.size());
      for (Told* change : choice.changes) removalsBefore.push_back(change ? change->removals : 0);

      const int pick = testsEnergy ? choice.averageEnergyPick : choice.unconditionalPick;
      ProvisionalChangesBase* best = criterion->getBestChange(list);
      EXPECT_EQ(best, pick < 0 ? nullptr : list[pick]);
      for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i] == nullptr) continue;
        // Each loser is told exactly once to take out its added nodes, and the winner is not, as
        // its nodes are still needed. With no winner, all changes in the list are told.
        EXPECT_EQ(choice.changes[i]->removals - removalsBefore[i], list[i] == best ? 0 : 1);
      }
    }
  }
  EXPECT_EQ(down.alphaAsked, 0.3);
  EXPECT_EQ(average.getBestChange({}), nullptr);
}

TEST(Criteria, JudgeOneChange) {
  Told up(0.5), zero(0), down(-1), suspect(-1, false, true), illegal(-1, true), notANumber(nan);
  const AverageEnergy average(0);
  const LimitedUnconditional unconditional(0, 1, 2);
  EXPECT_FALSE(average.isChangeGood(nullptr));
  EXPECT_FALSE(unconditional.isChangeGood(nullptr));
  for (Told* change : {&suspect, &illegal}) {
    EXPECT_FALSE(average.isChangeGood(change));
    EXPECT_FALSE(unconditional.isChangeGood(change));
  }
  EXPECT_TRUE(average.isChangeGood(&zero) && average.isChangeGood(&down));
  EXPECT_FALSE(average.isChangeGood(&up) || average.isChangeGood(&notANumber));
  // Here not a number passes, because this criterion does not look at the energy; in a choice
  // among several it still loses.
  EXPECT_TRUE(unconditional.isChangeGood(&up) && unconditional.isChangeGood(&notANumber));
  EXPECT_TRUE(unconditional.withinTheLimit(up));
  EXPECT_EQ(up.removals + zero.removals, 0);
}

class Targets : public testing::Test, public JitteredGrid {};

TEST_F(Targets, TakeTheElementsThatQualifyInElementOrder) {
  AllElements all;
  std::vector<CSkeletonElement*>& list = all.getTargets(*skeleton);
  ASSERT_EQ(list.size(), 120u);
  EXPECT_TRUE(std::ranges::equal(list, skeleton->elements()));
  // The list belongs to the target object, which refills it on each call: what a caller does to it
  // is undone, and a reference from an earlier call shows the new contents.
  list.clear();
  EXPECT_EQ(&all.getTargets(*skeleton), &list);
  EXPECT_EQ(list.size(), 120u);

  // Strictly more than the threshold: the element at it is left out.
  const double threshold = skeleton->getElement(7).energyShape();
  BadlyShapedElements badly(threshold);
  const auto& bad = badly.getTargets(*skeleton);
  EXPECT_EQ(std::ranges::count(bad, &skeleton->getElement(7)), 0);
  for (CSkeletonElement* element : skeleton->elements()) {
    EXPECT_EQ(std::ranges::count(bad, element), element->energyShape() > threshold ? 1 : 0);
  }

  IllegalElements illegal;
  SuspectElements suspect;
  SuspectOrIllegalElements either;
  EXPECT_TRUE(illegal.getTargets(*skeleton).empty());
  EXPECT_TRUE(either.getTargets(*skeleton).empty());

  // Turning an element inside out makes it illegal, and it and its neighbours may turn suspect.
  CSkeletonElement& element = skeleton->getElement(3);
  CSkeletonNode& node = element.node(0);
  // The centre lies three quarters of the way from a corner to the middle of the opposite face, so
  // 2.2 times that step is 1.65 times the way and the node ends beyond the face.
  skeleton->moveNodeTo(node, node.position() + 2.2 * (element.center() - node.position()));
  const auto& illegals = illegal.getTargets(*skeleton);
  ASSERT_FALSE(illegals.empty());
  EXPECT_EQ(illegals, skeleton->getIllegalElements());
  EXPECT_EQ(suspect.getTargets(*skeleton), skeleton->getSuspectElements());
  std::vector<CSkeletonElement*> bothKinds;
  for (CSkeletonElement* e : skeleton->elements()) {
    if (e->illegal() || e->suspect()) bothKinds.push_back(e);
  }
  EXPECT_EQ(either.getTargets(*skeleton), bothKinds);
}

TEST_F(Targets, OfTheSelectedElementsTakeThoseWhoseLastParentIsSelected) {
  SelectedElements selected;
  skeleton->getElement(2).local_select();
  EXPECT_TRUE(selected.getTargets(*skeleton).empty());  // no parents

  auto copy = skeleton->completeCopy();
  const auto& targets = selected.getTargets(*copy);
  ASSERT_EQ(targets.size(), 1u);
  EXPECT_EQ(targets[0]->last_parent(), &skeleton->getElement(2));

  // Of two parents only the last one counts.
  CSkeletonElement& child = copy->getElement(5);
  // Element 5 of the copy already has its own original as first parent; element 2, added after it,
  // becomes the last. The link is made on both sides, as parents and children refer to each other.
  child.add_parent(skeleton->getElement(2));
  skeleton->getElement(2).add_child(child);
  EXPECT_EQ(selected.getTargets(*copy).size(), 2u);
  skeleton->getElement(2).local_deselect();
  // Element 5 is selected now, but its child in the copy has it as the first of two parents, so
  // nothing is taken.
  skeleton->getElement(5).local_select();
  EXPECT_EQ(selected.getTargets(*copy).size(), 0u);
}

}  // namespace
}  // namespace zem
