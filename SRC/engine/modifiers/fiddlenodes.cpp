#include "engine/modifiers/fiddlenodes.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>

#include "common/progress/progressscope.h"
#include "common/runtime/parallel.h"
#include "common/runtime/random.h"
#include "common/voxels/cmicrostructure.h"
#include "engine/modifiers/provisionalchanges.h"
#include "engine/modifiers/skelmodcriterion.h"
#include "engine/skeleton/adjacency.h"

namespace zem {
namespace {

bool movable(const CSkeletonNode& node) { return !node.pinned() && node.movable(); }

/// Whether a legal move that the criterion turned down is taken all the same: with the
/// probability exp(-dE / T), which is 1 for a move that lowers the energy. Draws one number, and
/// none for an illegal move or without a temperature.
bool passesMetropolis(DeputyProvisionalChanges& change, double alpha, double T) {
  return T > 0 && !change.illegal() && std::exp(-change.deltaE(alpha) / T) > rndm();
}

/// The most nodes whose trials are found at once: enough for every core to clip some dozens of
/// elements, and few enough to stop soon when asked.
constexpr std::size_t nodesInRun = 128;

/// The first nodes, up to `longest`, of which no two share an element. `inRun` has a flag for each
/// element of the skeleton, and is left clear.
std::span<CSkeletonNode* const> independentRun(std::span<CSkeletonNode* const> nodes,
                                               std::size_t longest, std::vector<char>& inRun) {
  std::size_t end = 0;
  const auto meets = [&](const CSkeletonNode* node) {
    return std::ranges::any_of(node->elements(),
                               [&](const auto* e) { return inRun[e->getIndex()]; });
  };
  while (end < std::min(longest, nodes.size()) && !meets(nodes[end])) {
    for (const CSkeletonElement* element : nodes[end++]->elements()) inRun[element->getIndex()] = 1;
  }
  for (const CSkeletonNode* node : nodes.first(end)) {
    for (const CSkeletonElement* element : node->elements()) inRun[element->getIndex()] = 0;
  }
  return nodes.first(end);
}

}  // namespace

// Targets

std::vector<CSkeletonNode*>& FiddleNodesTargets::getNodes(const CSkeletonBase& skeleton) {
  if (built_ != skeleton.getUid()) {
    nodes_ = findNodes(skeleton);
    built_ = skeleton.getUid();
  }
  return nodes_;
}

std::vector<CSkeletonNode*>& InternalBoundaryNodes::getNodes(const CSkeletonBase& skeleton) {
  cleanUp();
  return FiddleNodesTargets::getNodes(skeleton);
}

std::vector<CSkeletonNode*> NodeWiseTargets::findNodes(const CSkeletonBase& skeleton) const {
  std::vector<CSkeletonNode*> nodes;
  for (CSkeletonNode* node : skeleton.nodes()) {
    if (node->active(skeleton) && movable(*node) && qualifies(*node)) nodes.push_back(node);
  }
  return nodes;
}

std::vector<CSkeletonNode*> ElementWiseTargets::findNodes(const CSkeletonBase& skeleton) const {
  UidSet<CSkeletonNode> nodes;
  for (const CSkeletonElement* element : skeleton.elements()) {
    if (!element->active(skeleton) || !qualifies(skeleton, *element)) continue;
    for (CSkeletonNode* node : element->getNodes()) {
      if (movable(*node)) nodes.insert(node);
    }
  }
  return {nodes.begin(), nodes.end()};
}

// The sweep

CSkeletonBase* FiddleNodes::apply(CSkeletonBase* skeleton) {
  getCriterion();  // so that no deputy is made for sweeps that cannot run
  getTargets().cleanUp();
  return skeleton->deputyCopy().release();
}

void FiddleNodes::coreProcess(CDeputySkeleton& deputy) {
  deputy.activate();
  const double alpha = getCriterion().getAlpha();
  totalE_ = deputy.energyTotal(alpha);
  deltaE_ = 0;
  nok_ = nbad_ = 0;
  // Built now, the boundaries are only read while the nodes move.
  deputy.buildVSBs();

  std::vector<CSkeletonNode*>& nodes = getTargets().getNodes(deputy);
  shuffle(nodes);
  ProgressScope progress("Moving nodes", nodes.size());
  // The nodes are taken in runs, of which each node's trial is found on all cores at once, then
  // decided in order. That gives the decisions of one node at a time:
  // - Without a temperature, a proposal's numbers are the only ones drawn, so the proposals of a
  //   run, drawn in order before its first decision, are those that one node at a time would draw.
  //   With one, a rejected move may draw for the Metropolis test, and a run is one node.
  // - No two nodes of a run share an element, so an accepted move changes no element of a later
  //   node of the run: not a corner's position or stamp, nor the cache of its homogeneity. A
  //   node's proposal and its judging read only those, the voxels and their boundaries, which stay
  //   as they are. The criterion is constant, deltaE_ is only added to in order, and what the
  //   deputy keeps of a move is only read when it is deactivated.
  // Only a stop differs: it may come after the numbers of the rest of a run are drawn.
  const std::size_t longest = T_ > 0 ? 1 : nodesInRun;
  std::vector<std::optional<DeputyProvisionalChanges>> changes(longest);
  std::vector<char> inRun(deputy.nelements(), 0);
  for (std::size_t begin = 0; begin < nodes.size() && !progress.stopped();) {
    const std::span run = independentRun(std::span(nodes).subspan(begin), longest, inRun);
    for (std::size_t k = 0; k < run.size(); ++k) {
      changes[k].reset();
      // A node without elements has no energy to change.
      if (run[k]->nElements() == 0) continue;
      changes[k].emplace(deputy, "fiddlenodes").moveNode(*run[k], getPosition(deputy, *run[k]));
    }
    parallelFor(run.size(), 1, [&](std::size_t k) {
      if (changes[k]) changes[k]->judge(alpha);
    });
    for (std::size_t k = 0; k < run.size() && !progress.stopped(); ++k) {
      if (changes[k]) ++(decide(*changes[k]) ? nok_ : nbad_);
      progress.report(begin + k);
    }
    begin += run.size();
  }
  // Each report counts the nodes before the one just tried, and the last shows the sweep done.
  if (!progress.stopped()) progress.report(nodes.size());
}

bool FiddleNodes::decide(DeputyProvisionalChanges& change) {
  const CSkelModCriterion& criterion = getCriterion();
  const double alpha = criterion.getAlpha();
  if (!criterion.isChangeGood(&change) && !passesMetropolis(change, alpha, T_)) return false;
  deltaE_ += change.deltaE(alpha);
  change.accept();
  return true;
}

// The proposals

Coord3D Anneal::getPosition(const CDeputySkeleton& skeleton, CSkeletonNode& node) const {
  const Coord3D voxel = skeleton.getMicrostructure().sizeOfPixels();
  Coord3D position = node.position();
  for (int axis = 0; axis < 3; ++axis) position[axis] += gasdev() * voxel[axis] * delta_;
  return position;
}

Coord3D Smooth::getPosition(const CDeputySkeleton&, CSkeletonNode& node) const {
  return averageConstrainedNbrPosition(node);
}

Coord3D SurfaceSmooth::getPosition(const CDeputySkeleton& skeleton, CSkeletonNode& node) const {
  std::vector<CSkeletonNode*> across;
  for (CSkeletonSegment* segment : getNodeSegments(skeleton, node)) {
    const ElementList elements = segment->getElements();
    if (elements.size() < 2) continue;
    const int first = elements.front()->dominantPixel(skeleton);
    const bool crosses = first != -1 && std::ranges::any_of(elements, [&](const auto* element) {
                           const int other = element->dominantPixel(skeleton);
                           return other != -1 && other != first;
                         });
    if (crosses) across.push_back(&segment->get_other_node(node));
  }
  std::ranges::sort(across, CSkeletonSelectableLTUid());
  const Coord3D average = averageConstrainedNbrPosition(node, across);
  const Coord3D& position = node.position();
  Coord3D target;
  for (int axis = 0; axis < 3; ++axis) {
    target[axis] = position[axis] + gamma_ * (average[axis] - position[axis]);
  }
  return target;
}

}  // namespace zem
