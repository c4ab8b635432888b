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

/// The most nodes that are judged at once: some thousands of elements to clip, and few enough to
/// stop soon when asked.
constexpr std::size_t nodesAtOnce = 128;

/// The elements of the nodes whose moves have been accepted, since the last clear().
class MovedElements {
public:
  explicit MovedElements(int nelements) : moved_(nelements, 0) {}

  bool any(const CSkeletonNode& node) const {
    return std::ranges::any_of(node.elements(),
                               [&](const auto* e) { return moved_[e->getIndex()]; });
  }
  void add(const CSkeletonNode& node) {
    for (const CSkeletonElement* element : node.elements()) {
      if (!moved_[element->getIndex()]) marked_.push_back(element->getIndex());
      moved_[element->getIndex()] = 1;
    }
  }
  void clear() {
    for (const int element : marked_) moved_[element] = 0;
    marked_.clear();
  }

private:
  std::vector<char> moved_;
  std::vector<int> marked_;
};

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
  // The nodes are taken in runs: each node's proposal is judged on all cores at once, then the
  // nodes are decided in order. That gives the decisions of one node at a time:
  // - Without a temperature, the proposals' numbers are the only ones drawn, so the draws of a run,
  //   made in order before its first decision, are those that one node at a time would make. With
  //   one, a rejected move may draw for the Metropolis test, and a run is one node.
  // - A proposal and its judging read only the node's elements, their nodes, the voxels and their
  //   boundaries. Only an accepted move changes an element: its corner's position and stamp, and
  //   the cache of its homogeneity. So a node none of whose elements an earlier move of the run
  //   changed is decided on what it would have seen, and another is proposed and judged again at
  //   its turn, from the numbers drawn for it. The judging on all cores writes nothing but the
  //   changes: the homogeneity of a moved element goes into its change, and the energy before a
  //   move weighs homogeneity only with caches that are current, as the sweep's total energy above
  //   refreshed them (unless it weighs none) and an accepted move stores those of its elements.
  // - The criterion is constant, deltaE_ is only added to in order, and what the deputy keeps of a
  //   move is only read when it is deactivated.
  // Only a stop differs: it may come after the numbers of the rest of a run are drawn. On one core
  // a run would only judge some nodes twice.
  const bool alone = loopConcurrency() == 1;
  const std::size_t atOnce = T_ > 0 || alone ? 1 : nodesAtOnce;
  std::vector<std::optional<DeputyProvisionalChanges>> changes(atOnce);
  std::vector<Coord3D> drawn(atOnce);
  MovedElements moved(deputy.nelements());
  const auto propose = [&](std::size_t k, CSkeletonNode& node) {
    changes[k].emplace(deputy, "fiddlenodes").moveNode(node, getPosition(deputy, node, drawn[k]));
  };
  for (std::size_t begin = 0; begin < nodes.size() && !progress.stopped(); begin += atOnce) {
    const std::span run = std::span(nodes).subspan(begin, std::min(atOnce, nodes.size() - begin));
    for (std::size_t k = 0; k < run.size(); ++k) {
      changes[k].reset();
      // A node without elements has no energy to change.
      if (run[k]->nElements() == 0) continue;
      drawn[k] = draw(deputy);
      propose(k, *run[k]);
    }
    parallelFor(run.size(), 1, [&](std::size_t k) {
      if (changes[k]) changes[k]->judge(alpha);
    });
    moved.clear();
    for (std::size_t k = 0; k < run.size() && !progress.stopped(); ++k) {
      if (changes[k]) {
        if (moved.any(*run[k])) propose(k, *run[k]);
        const bool accepted = decide(*changes[k]);
        if (accepted) moved.add(*run[k]);
        ++(accepted ? nok_ : nbad_);
      }
      progress.report(begin + k);
    }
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

Coord3D Anneal::draw(const CDeputySkeleton& skeleton) const {
  const Coord3D voxel = skeleton.getMicrostructure().sizeOfPixels();
  return Coord3D::generate([&](int axis) { return gasdev() * voxel[axis] * delta_; });
}

Coord3D Anneal::getPosition(const CDeputySkeleton&, CSkeletonNode& node,
                            const Coord3D& drawn) const {
  return node.position() + drawn;
}

Coord3D Smooth::getPosition(const CDeputySkeleton&, CSkeletonNode& node, const Coord3D&) const {
  return averageConstrainedNbrPosition(node);
}

Coord3D SurfaceSmooth::getPosition(const CDeputySkeleton& skeleton, CSkeletonNode& node,
                                   const Coord3D&) const {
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
