#include "engine/modifiers/fiddlenodes.h"

#include <algorithm>
#include <cmath>

#include "common/progress/progressscope.h"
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

  std::vector<CSkeletonNode*>& nodes = getTargets().getNodes(deputy);
  shuffle(nodes);
  ProgressScope progress("Moving nodes", nodes.size());
  for (std::size_t i = 0; i < nodes.size() && !progress.stopped(); ++i) {
    // A node without elements has no energy to change.
    if (nodes[i]->nElements() > 0) ++(tryMove(deputy, *nodes[i]) ? nok_ : nbad_);
    progress.report(i);
  }
  // Each report counts the nodes before the one just tried, and the last shows the sweep done.
  if (!progress.stopped()) progress.report(nodes.size());
}

bool FiddleNodes::tryMove(CDeputySkeleton& deputy, CSkeletonNode& node) {
  const CSkelModCriterion& criterion = getCriterion();
  const double alpha = criterion.getAlpha();
  DeputyProvisionalChanges change(deputy, "fiddlenodes");
  change.moveNode(node, getPosition(deputy, node));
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
