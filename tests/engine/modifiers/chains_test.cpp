// Long random chains of modifications keep the skeleton a sound mesh of its box.
#include <random>

#include <gtest/gtest.h>

#include "common/runtime/random.h"
#include "engine/modifiers/fiddlenodes.h"
#include "engine/modifiers/provisionalchanges.h"
#include "engine/modifiers/rationalize/rationalizer.h"
#include "engine/modifiers/refine/refine.h"
#include "engine/modifiers/repair.h"
#include "engine/modifiers/skelmodcriterion.h"
#include "engine/modifiers/skelmodtargets.h"
#include "engine/modifiers/snap/snapnodes.h"
#include "engine/skeleton/adjacency.h"
#include "support/skeletonfixtures.h"

namespace zem {
namespace {

/// Merges of random nodes into a neighbour, those that the criterion takes.
int mergeSome(CSkeleton& skeleton, const CSkelModCriterion& criterion, std::mt19937& generator) {
  int merged = 0;
  // A draw that meets a defunct node, a node without neighbours or a merge that is refused uses up
  // its attempt, so a call makes from none to six merges.
  for (int attempt = 0; attempt < 6; ++attempt) {
    CSkeletonNode& node =
        skeleton.getNode(std::uniform_int_distribution<int>(0, skeleton.nnodes() - 1)(generator));
    // An accepted merge can leave its node in the list, marked defunct, until cleanUp() below, so
    // a later draw may hit it again.
    if (node.isDefunct()) continue;
    const std::vector<CSkeletonNode*> neighbours = getNeighborNodes(node);
    if (neighbours.empty()) continue;
    CSkeletonNode& target = *neighbours[generator() % neighbours.size()];
    // The result is null where no merge can be made, as for a corner of the box. A merge that is
    // not accepted is destroyed, with its new elements, at the end of the attempt.
    const auto merge = mergeNode(skeleton, node, target);
    if (merge && criterion.isChangeGood(merge.get())) {
      merge->accept();
      ++merged;
    }
  }
  skeleton.cleanUp();
  return merged;
}

/// A ball round one corner of a box of 10^3 voxels, and the rest.
std::unique_ptr<CMicrostructure> cornerBall() {
  // The test is on voxel indices, not on lengths: along an axis voxel 7 is in the ball (49) and
  // voxel 8 is not (64).
  return makeMicrostructure({10, 10, 10}, {0.9, 0.9, 0.9}, [](const ICoord3D& v) {
    return v[0] * v[0] + v[1] * v[1] + v[2] * v[2] < 60 ? 0 : 1;
  });
}

TEST(Chains, OfFiddlingSnappingAndMergingLeaveASoundMesh) {
  const auto microstructure = cornerBall();
  // Each step works on the skeleton that the step before left, and a deputy shares the nodes of
  // the skeleton it was made from, so the whole chain is kept alive to the end.
  std::vector<SkeletonOwner<CSkeletonBase>> generations;
  generations.emplace_back(makeJitteredGrid(*microstructure, {4, 4, 4}, 5));
  const Unconditional unconditional(0.8);
  const AverageEnergy average(0.8);
  AllNodes all;
  FiddleHeterogeneousElements mixed(0.95);
  Anneal hot(all, average, 0.01, 0.4);
  Anneal cold(mixed, average, 0, 0.2);
  Smooth smooth(all, unconditional, 0);
  SurfaceSmooth surface(average, 0, 0.5);
  const std::array<FiddleNodes*, 4> fiddlers{&hot, &cold, &smooth, &surface};
  SnapHeterogenous heterogeneous(0.99);
  SnapNodes snap(heterogeneous, average);

  std::mt19937 generator(9);
  // There are two sources of random numbers: the generator picks the steps and the merges, and the
  // one seeded here serves the sweeps. Both need a fixed seed for the run to repeat.
  rndmseed(9);
  int merged = 0, snapped = 0;
  for (int step = 0; step < 40; ++step) {
    SCOPED_TRACE(step);
    CSkeletonBase& last = *generations.back();
    const auto choice = generator() % 6;
    if (choice == 5) {
      generations.emplace_back(snap.snap(last));
      snapped += snap.getNumSnapped();
    } else if (choice < fiddlers.size()) {
      FiddleNodes& fiddler = *fiddlers[choice];
      // apply() gives a raw pointer to a deputy that has moved nothing yet; the owner takes it,
      // and coreProcess() makes the moves.
      SkeletonOwner<CDeputySkeleton> deputy(static_cast<CDeputySkeleton*>(fiddler.apply(&last)));
      fiddler.coreProcess(*deputy);
      generations.emplace_back(std::move(deputy));
    } else {
      SkeletonOwner<CSkeleton> copy = last.completeCopy();
      merged += mergeSome(*copy, unconditional, generator);
      generations.emplace_back(std::move(copy));
    }
    // Nodes are shared between a deputy and its base and hold the positions of whichever is
    // active, so the new generation must be active before its mesh is judged.
    generations.back()->activate();
    ASSERT_EQ(brokenInvariants(*generations.back()), "");
  }
  EXPECT_GT(merged, 0);
  EXPECT_GT(snapped, 0);
  EXPECT_LT(generations.back()->nelements(), generations.front()->nelements());
}

TEST(Chains, OfRationalizingRepairAndFiddlingLeaveASoundMeshWithItsBoundaries) {
  const auto microstructure = makeMicrostructure(
      {10, 10, 10}, {3.9, 3.9, 3.9}, [](const ICoord3D& v) { return v[0] + 2 * v[1] < 12; });
  std::vector<SkeletonOwner<CSkeletonBase>> generations;
  generations.emplace_back(makeJitteredGrid(*microstructure, {4, 3, 5}, 11));
  const Unconditional unconditional(0.8);
  const AverageEnergy average(0.8);
  AllNodes all;
  AllElements elements;
  // This criterion does not look at the energy, so even at temperature 0 the sweep may worsen
  // shapes, which can give the repair and the rationalizer something to work on.
  Anneal hot(all, unconditional, 0, 0.8);
  RemoveBadTetrahedra rationalizer(25, 140);
  FixIllegal repair;

  std::mt19937 generator(4);
  rndmseed(4);
  int rationalized = 0;
  for (int step = 0; step < 30; ++step) {
    SCOPED_TRACE(step);
    CSkeletonBase& last = *generations.back();
    // 0 anneals, 1 repairs, and 2 and 3 rationalize, so on average half the draws go to the
    // rationalizer.
    const auto choice = generator() % 4;
    if (choice == 0) {
      SkeletonOwner<CDeputySkeleton> deputy(static_cast<CDeputySkeleton*>(hot.apply(&last)));
      hot.coreProcess(*deputy);
      generations.emplace_back(std::move(deputy));
    } else if (choice == 1) {
      generations.emplace_back(repair.apply(&last));
    } else {
      SkeletonOwner<CSkeleton> copy = last.completeCopy();
      if (choice == 2) {
        rationalizer.rationalizeAll(*copy, elements, unconditional);
      } else {
        rationalizer.findAndRationalize(*copy, elements, average);
      }
      rationalized += rationalizer.get_num_rationalized();
      mapBoundaries(last, *copy);
      generations.emplace_back(std::move(copy));
    }
    generations.back()->activate();
    ASSERT_EQ(brokenInvariants(*generations.back()), "");
  }
  EXPECT_GT(rationalized, 0);
}

// Refining, snap-refining, snapping and smoothing in turn, each refiner serving every skeleton that
// comes its way, deputies among them, and cleaned up only now and then.
TEST(Chains, OfRefiningSnappingAndSmoothingLeaveASoundMesh) {
  const auto microstructure = cornerBall();
  std::vector<SkeletonOwner<CSkeletonBase>> generations;
  generations.emplace_back(makeJitteredGrid(*microstructure, {2, 2, 2}, 3));
  const AverageEnergy average(0.8);
  CheckHomogeneity inhomogeneous(0.9);
  Unconditionally always;
  Refine midpoints(&inhomogeneous, &always, 0.8);
  SnapRefine snapped(&inhomogeneous, &always, 0.5, 0.8);
  const std::array<Refine*, 2> refiners{&midpoints, &snapped};
  SnapHeterogenous heterogeneous(0.99);
  SnapNodes snap(heterogeneous, average);
  AllNodes all;
  Smooth smooth(all, average, 0);

  std::mt19937 generator(4);
  rndmseed(4);
  // Counts how often each branch ran, so that a seed which leaves one of them out fails the test.
  std::array<int, 4> chosen{};
  for (int step = 0; step < 12; ++step) {
    SCOPED_TRACE(step);
    CSkeletonBase& last = *generations.back();
    const auto choice = generator() % 4;
    ++chosen[choice];
    if (choice < refiners.size()) {
      Refine& refine = *refiners[choice];
      generations.emplace_back(refine.refine(last));
      // This draw is made in refining steps alone, so the later choices depend on the earlier
      // ones. When it is odd the refiner is cleaned up, otherwise it meets its next skeleton with
      // what it kept from this one.
      if (generator() % 2) refine.cleanUp();
    } else if (choice == 2) {
      generations.emplace_back(snap.snap(last));
    } else {
      SkeletonOwner<CDeputySkeleton> deputy(static_cast<CDeputySkeleton*>(smooth.apply(&last)));
      smooth.coreProcess(*deputy);
      generations.emplace_back(std::move(deputy));
    }
    generations.back()->activate();
    ASSERT_EQ(brokenInvariants(*generations.back()), "");
  }
  for (const int times : chosen) EXPECT_GT(times, 0);
  EXPECT_GT(generations.back()->nelements(), generations.front()->nelements());
  EXPECT_GT(generations.back()->getHomogeneityIndex(), generations.front()->getHomogeneityIndex());
}

}  // namespace
}  // namespace zem
