// Annealing and smoothing: which nodes move, where to, and what holds afterwards.
#include "engine/modifiers/fiddlenodes.h"

#include <cmath>
#include <tuple>

#include <gtest/gtest.h>

#include "common/runtime/random.h"
#include "engine/modifiers/provisionalchanges.h"
#include "engine/modifiers/skelmodcriterion.h"
#include "engine/skeleton/adjacency.h"
#include "support/skeletonfixtures.h"

namespace zem {
namespace {

constexpr ICoord3D cubes{3, 3, 3};

/// A two-phase microstructure, cut at a slanted plane, and a jittered grid on it.
struct TwoPhases {
  // v[1] / 2 is an integer division, so the cut moves one voxel in x for every two in y: the first
  // category ends before v[0] = 5 for v[1] = 0 and before v[0] = 2 for v[1] = 7.
  explicit TwoPhases(const Coord3D& size = {1, 1, 1}, unsigned seed = 1)
      : microstructure(makeMicrostructure(
            {8, 8, 8}, size, [](const ICoord3D& v) { return v[0] + v[1] / 2 < 5 ? 0 : 1; })),
        skeleton(makeJitteredGrid(*microstructure, cubes, seed)) {}

  /// A new deputy, active, that the caller destroys.
  SkeletonOwner<CDeputySkeleton> applied(FiddleNodes& fiddler) {
    SkeletonOwner<CDeputySkeleton> deputy(
        static_cast<CDeputySkeleton*>(fiddler.apply(skeleton.get())));
    EXPECT_TRUE(deputy->getMovedNodes().empty());
    return deputy;
  }

  std::unique_ptr<CMicrostructure> microstructure;
  SkeletonOwner<CSkeleton> skeleton;
};

int movableCount(const CSkeletonBase& skeleton) {
  return static_cast<int>(std::ranges::count_if(
      skeleton.nodes(), [](const CSkeletonNode* node) { return node->movable(); }));
}

TEST(Anneal, AtZeroTemperatureNeverRaisesTheEnergyAndASeedRepeatsIt) {
  for (const double side : {1.0, 0.1, 0.9, 3.9}) {
    SCOPED_TRACE(side);
    TwoPhases sample({side, side, side});
    const AverageEnergy criterion(0.8);
    AllNodes targets;
    Anneal anneal(targets, criterion, 0, 0.5);
    EXPECT_EQ(anneal.getNok() + anneal.getNbad(), 0);
    EXPECT_EQ(anneal.getTotalE(), 0);

    rndmseed(17);
    const auto deputy = sample.applied(anneal);
    double energy = deputy->energyTotal(0.8);
    int accepted = 0;
    for (int sweep = 0; sweep < 4; ++sweep) {
      anneal.coreProcess(*deputy);
      // getTotalE() gives the energy before the sweep, not after it, so it is compared with the
      // total of the round before.
      EXPECT_EQ(anneal.getTotalE(), energy);
      EXPECT_EQ(anneal.getNok() + anneal.getNbad(), movableCount(*sample.skeleton));
      EXPECT_LE(anneal.getDeltaE(), 0);
      const double after = deputy->energyTotal(0.8);
      // The total is summed afresh and can differ by rounding from the sum of the accepted
      // changes, hence the small relative tolerance.
      EXPECT_LE(after, energy + 1e-12 * energy);
      energy = after;
      accepted += anneal.getNok();
    }
    EXPECT_GT(accepted, 0);
    EXPECT_EQ(brokenInvariants(*deputy), "");
    const NodePositionMap moved = deputy->getMovedNodes();

    // Again from the same seed, with objects of its own.
    rndmseed(17);
    // The targets keep their node list for one skeleton, and a sweep shuffles it in place. With
    // the old object the second run could start from the order that four sweeps left, and the same
    // random numbers would meet other nodes.
    AllNodes freshTargets;
    Anneal again(freshTargets, criterion, 0, 0.5);
    const auto replay = sample.applied(again);
    for (int sweep = 0; sweep < 4; ++sweep) again.coreProcess(*replay);
    EXPECT_EQ(replay->getMovedNodes(), moved);
  }
}

/// A sweep as it is defined: each node, in the shuffled order, proposed at `propose(node)` and
/// judged after the decisions on all those before it. Gives the accepted and rejected counts and
/// the sum of the energy changes.
std::tuple<int, int, double> fiddleOneByOne(CDeputySkeleton& deputy,
                                            std::vector<CSkeletonNode*>& nodes,
                                            const CSkelModCriterion& criterion, double T,
                                            const auto& propose) {
  // Positions are read from the nodes, which hold those of the active deputy, so this one must be
  // active before anything is proposed.
  deputy.activate();
  shuffle(nodes);
  const double alpha = criterion.getAlpha();
  int nok = 0, nbad = 0;
  double deltaE = 0;
  for (CSkeletonNode* node : nodes) {
    DeputyProvisionalChanges change(deputy, "fiddlenodes");
    change.moveNode(*node, propose(*node));
    // The order of the tests matters, as rndm() is drawn only when the criterion refuses, T is
    // positive and the change is not illegal. An extra draw would shift every later number. For T
    // = 0.05 a rise of 0.05 is taken when rndm() gives less than exp(-1), about 0.37.
    const bool taken = criterion.isChangeGood(&change) ||
                       (T > 0 && !change.illegal() && std::exp(-change.deltaE(alpha) / T) > rndm());
    if (!taken) {
      ++nbad;
      continue;
    }
    ++nok;
    // Added up in the order of acceptance, because the caller compares the sum exactly and a
    // floating-point sum depends on the order.
    deltaE += change.deltaE(alpha);
    change.accept();
  }
  return {nok, nbad, deltaE};
}

TEST(FiddleNodes, DecideExactlyAsOneNodeAtATime) {
  // Enough nodes for runs of several that share no element, and conflicts among them.
  const auto microstructure = makeMicrostructure(
      {12, 12, 12}, {1, 1, 1}, [](const ICoord3D& v) { return (v[0] + 2 * v[1] + v[2]) % 7 < 3; });
  const SkeletonOwner<CSkeleton> skeleton = makeJitteredGrid(*microstructure, {6, 6, 6}, 5);
  const AverageEnergy criterion(0.8);
  // One number is drawn for each axis, x first, even where the node is fixed, to use the random
  // stream as Anneal does. With voxels of 1/12 and the factor 0.3 a draw of 1 moves the node by
  // 0.025.
  const auto annealStep = [&](CSkeletonNode& node) {
    Coord3D position = node.position();
    const Coord3D voxel = microstructure->sizeOfPixels();
    for (int axis = 0; axis < 3; ++axis) position[axis] += gasdev() * voxel[axis] * 0.3;
    return position;
  };
  // A smoothed node goes where its neighbours are, so it must see the moves of those before it.
  const auto smoothStep = [](CSkeletonNode& node) { return averageConstrainedNbrPosition(node); };
  // With a temperature a run is one node, which smoothing would only repeat.
  const std::pair<double, bool> cases[] = {{0.0, false}, {0.05, false}, {0.0, true}};
  for (const auto& [T, smooth] : cases) {
    SCOPED_TRACE(testing::Message() << "T=" << T << " smooth=" << smooth);
    AllNodes targets;
    Anneal anneal(targets, criterion, T, 0.3);
    Smooth smoother(targets, criterion, T);
    FiddleNodes& fiddler = smooth ? static_cast<FiddleNodes&>(smoother) : anneal;
    const SkeletonOwner<CDeputySkeleton> fiddled(
        static_cast<CDeputySkeleton*>(fiddler.apply(skeleton.get())));
    SkeletonOwner<CDeputySkeleton> model = skeleton->deputyCopy();
    // A copy, taken before the first sweep: the fiddler shuffles the list inside the targets, and
    // the model must shuffle its own from the same start.
    std::vector<CSkeletonNode*> nodes = targets.getNodes(*skeleton);
    for (int sweep = 0; sweep < 3; ++sweep) {
      rndmseed(11 + sweep);
      fiddler.coreProcess(*fiddled);
      // The sweep has used up random numbers, so the model needs the seed again to meet the same
      // order and the same steps.
      rndmseed(11 + sweep);
      const auto [nok, nbad, deltaE] =
          smooth ? fiddleOneByOne(*model, nodes, criterion, T, smoothStep)
                 : fiddleOneByOne(*model, nodes, criterion, T, annealStep);
      EXPECT_EQ(fiddler.getNok(), nok);
      EXPECT_EQ(fiddler.getNbad(), nbad);
      EXPECT_EQ(fiddler.getDeltaE(), deltaE);
    }
    EXPECT_GT(fiddler.getNok(), 10);
    if (!smooth) {
      EXPECT_GT(fiddler.getNbad(), 10);
    }
    EXPECT_EQ(model->getMovedNodes(), fiddled->getMovedNodes());
    // The model was the last to be active, so the nodes hold its positions until this call.
    fiddled->activate();
    EXPECT_EQ(brokenInvariants(*fiddled), "");
  }
}

TEST(Anneal, AtAHighTemperatureTakesWorseMovesButNoIllegalOne) {
  TwoPhases sample;
  const AverageEnergy criterion(0.5);
  AllNodes targets;
  // At this temperature exp(-dE / T) is almost 1, 0.999999 for a rise of 1, so practically only
  // illegal moves are refused. Steps of about two voxels, 0.25 against cells of 1/3, are long
  // enough to make some.
  Anneal anneal(targets, criterion, 1e6, 2.0);
  const auto deputy = sample.applied(anneal);
  rndmseed(3);
  anneal.coreProcess(*deputy);
  EXPECT_GT(anneal.getNok(), 0);
  EXPECT_GT(anneal.getNbad(), 0);
  EXPECT_GT(anneal.getDeltaE(), 0);
  EXPECT_EQ(brokenInvariants(*deputy), "");
  EXPECT_TRUE(deputy->getIllegalElements().empty());
}

TEST(FiddleNodes, StartAfreshOnEachSkeletonAndActivateTheDeputyTheyMove) {
  const Unconditional criterion(0.5);
  AllNodes targets;
  Smooth smooth(targets, criterion, 0);
  {
    // This block ends the life of the skeleton and its deputy while the targets and the smoother
    // live on, with whatever they hold about them.
    TwoPhases first;
    const auto deputy = first.applied(smooth);
    smooth.coreProcess(*deputy);
    EXPECT_GT(smooth.getNok(), 0);
  }
  // The node list of the freed skeleton must not be used here.
  TwoPhases second({1, 1, 1}, 2);
  const auto deputy = second.applied(smooth);
  const auto other = second.skeleton->deputyCopy();
  // Makes the other deputy the active one, so that the sweep has to activate its own before it
  // moves a node; otherwise the moves would end up in the wrong deputy.
  other->activate();
  smooth.coreProcess(*deputy);
  EXPECT_TRUE(deputy->activated());
  EXPECT_EQ(smooth.getNok() + smooth.getNbad(), movableCount(*second.skeleton));
  EXPECT_FALSE(deputy->getMovedNodes().empty());
  EXPECT_TRUE(other->getMovedNodes().empty());
  for (const auto& [node, position] : deputy->getMovedNodes()) {
    EXPECT_TRUE(second.skeleton->hasNode(*node));
  }
  EXPECT_EQ(brokenInvariants(*deputy), "");
}

TEST(FiddleNodes, MoveOnlyTheirTargetsAndOnlyAlongFreeAxes) {
  TwoPhases sample;
  CSkeleton& skeleton = *sample.skeleton;
  CSkeletonNode& pinned = skeleton.getNode(gridNodeIndex(cubes, {1, 1, 1}));
  CSkeletonNode& chosen = skeleton.getNode(gridNodeIndex(cubes, {2, 1, 1}));
  CSkeletonNode& side = skeleton.getNode(gridNodeIndex(cubes, {0, 1, 2}));
  for (CSkeletonNode* node : {&pinned, &chosen, &side}) node->local_select();
  pinned.setPinned(true);

  const Unconditional criterion(0);
  SelectedNodes targets;
  Smooth smooth(targets, criterion, 0);
  const auto deputy = sample.applied(smooth);
  smooth.coreProcess(*deputy);
  // Three nodes are selected, but the pinned one cannot move and is neither accepted nor rejected.
  EXPECT_EQ(smooth.getNok() + smooth.getNbad(), 2);
  const NodePositionMap moved = deputy->getMovedNodes();
  EXPECT_FALSE(moved.contains(&pinned));
  for (const auto& [node, position] : moved) {
    EXPECT_TRUE(node == &chosen || node == &side);
  }
  // The move may have been refused, so the check is made only if the side node moved. It lies on
  // the face x = 0 and must stay there exactly.
  if (moved.contains(&side)) {
    EXPECT_EQ(side.position()[0], 0);
  }
}

TEST(NeighbourAverages, LeaveOutNeighboursThatAreFreeWhereTheNodeIsFixed) {
  TwoPhases sample;
  CSkeleton& skeleton = *sample.skeleton;
  const auto mean = [](const std::vector<CSkeletonNode*>& nodes) {
    Coord3D sum{};
    for (const CSkeletonNode* node : nodes) sum += node->position();
    return sum / static_cast<double>(nodes.size());
  };
  CSkeletonNode& inner = skeleton.getNode(gridNodeIndex(cubes, {1, 2, 1}));
  CSkeletonNode& side = skeleton.getNode(gridNodeIndex(cubes, {0, 1, 2}));
  const std::vector<CSkeletonNode*> all = getNeighborNodes(side);
  std::vector<CSkeletonNode*> onSide;
  std::ranges::copy_if(all, std::back_inserter(onSide), [](auto* n) { return !n->movable_x(); });
  // Needs neighbours of both kinds, or the plain and the constrained mean would agree and the test
  // would show nothing.
  ASSERT_TRUE(onSide.size() > 1 && onSide.size() < all.size());

  const double tolerance = 1e-15;
  EXPECT_LT(norm(averageConstrainedNbrPosition(inner) - mean(getNeighborNodes(inner))), tolerance);
  EXPECT_LT(norm(averageNeighborPosition(side) - mean(all)), tolerance);
  EXPECT_LT(norm(averageConstrainedNbrPosition(side) - mean(onSide)), tolerance);
  EXPECT_EQ(averageConstrainedNbrPosition(side, {}), side.position());

  // A pinned node is fixed along every axis, and so keeps only the corners among its neighbours.
  inner.setPinned(true);
  EXPECT_EQ(averageConstrainedNbrPosition(inner), inner.position());
  CSkeletonNode& corner = skeleton.getNode(0);
  // With three cells to a side the other corners are at least two cells from a neighbour of corner
  // 0, so that corner alone is left to average.
  CSkeletonNode& edge = *getNeighborNodes(corner).front();
  edge.setPinned(true);
  EXPECT_EQ(averageConstrainedNbrPosition(edge), corner.position());
}

TEST(FiddleTargets, TakeTheMovableNodesOfTheChosenElements) {
  TwoPhases sample;
  CSkeleton& skeleton = *sample.skeleton;
  const auto elements = skeleton.elements();
  const CSkeletonElement& mixed =
      **std::ranges::find_if(elements, [&](auto* e) { return e->homogeneity(skeleton) < 0.9; });
  // Taken from a real element, so that this element lies exactly at the threshold and must be left
  // out by a strict comparison.
  const double threshold = mixed.homogeneity(skeleton);
  skeleton.getElement(4).local_select();
  skeleton.getElement(40).local_select();

  const auto expected = [&](auto chosen) {
    // A node shared by several chosen elements goes in once, and the set's order is the one that
    // the targets are expected to give.
    UidSet<CSkeletonNode> nodes;
    for (const CSkeletonElement* element : skeleton.elements()) {
      if (!chosen(*element)) continue;
      for (CSkeletonNode* node : element->getNodes()) {
        if (node->movable()) nodes.insert(node);
      }
    }
    return std::vector<CSkeletonNode*>(nodes.begin(), nodes.end());
  };
  FiddleHeterogeneousElements heterogeneous(threshold);
  EXPECT_EQ(heterogeneous.getNodes(skeleton),
            expected([&](const auto& e) { return e.homogeneity(skeleton) < threshold; }));
  EXPECT_FALSE(heterogeneous.getNodes(skeleton).empty());
  FiddleSelectedElements selected;
  EXPECT_EQ(selected.getNodes(skeleton), expected([](const auto& e) { return e.isSelected(); }));

  // The list is kept for the same skeleton until it is cleaned up.
  std::vector<CSkeletonNode*>& list = selected.getNodes(skeleton);
  // The shortened list shows whether it is made anew: a second call must give it back as it was
  // left.
  list.pop_back();
  EXPECT_EQ(&selected.getNodes(skeleton), &list);
  EXPECT_EQ(selected.getNodes(skeleton).size(), list.size());
  selected.cleanUp();
  selected.cleanUp();
  EXPECT_EQ(selected.getNodes(skeleton), expected([](const auto& e) { return e.isSelected(); }));
}

TEST(SurfaceSmooth, MovesOnlyNodesOnTheInterfaceAndKeepsTheMeshSound) {
  TwoPhases sample;
  const Unconditional criterion(0.9);
  SurfaceSmooth smooth(criterion, 0, 0.5);
  const std::vector<CSkeletonNode*> interface = sample.skeleton->getInternalBoundaryNodes();
  ASSERT_FALSE(interface.empty());
  EXPECT_EQ(smooth.getTargets().getNodes(*sample.skeleton), interface);

  const auto deputy = sample.applied(smooth);
  smooth.coreProcess(*deputy);
  // Each interface node is judged once, whether or not its move is taken.
  EXPECT_EQ(smooth.getNok() + smooth.getNbad(), static_cast<int>(interface.size()));
  for (const auto& [node, position] : deputy->getMovedNodes()) {
    EXPECT_TRUE(std::ranges::find(interface, node) != interface.end());
  }
  EXPECT_GT(smooth.getNok(), 0);
  EXPECT_EQ(brokenInvariants(*deputy), "");
}

}  // namespace
}  // namespace zem
