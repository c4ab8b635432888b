#include "engine/modifiers/snap/snapnodes.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <unordered_map>

#include "common/progress/progressscope.h"
#include "common/runtime/random.h"
#include "common/runtime/scopeexit.h"
#include "common/voxels/cmicrostructure.h"
#include "engine/modifiers/skelmodcriterion.h"

namespace zem {
namespace {

/// The transition point of each segment, searched for once, from the end that was met first.
class TransitionPointCache {
public:
  explicit TransitionPointCache(const CSkeletonBase& skeleton)
      : microstructure_(skeleton.getMicrostructure()), size_(skeleton.domainSize()) {}

  /// Null if the category does not change exactly once from a to b.
  const Coord3D* find(const CSkeletonNode& a, const CSkeletonNode& b) {
    const std::uint64_t lo = std::min(a.getIndex(), b.getIndex());
    const std::uint64_t hi = std::max(a.getIndex(), b.getIndex());
    const auto [entry, isNew] = found_.try_emplace(lo << 32 | hi, nullptr);
    if (isNew) entry->second = search(a.position(), b.position());
    return entry->second;
  }

private:
  const Coord3D* search(const Coord3D& a, const Coord3D& b) {
    const std::optional<Coord3D> point = microstructure_.transitionPoint(a, b);
    if (!point) return nullptr;
    for (int axis = 0; axis < 3; ++axis) {
      if ((*point)[axis] < 0 || (*point)[axis] > size_[axis]) {
        throw ErrProgrammingError("CSnapNodes: invalid transition point");
      }
    }
    return &points_.emplace_back(*point);
  }

  const CMicrostructure& microstructure_;
  const Coord3D size_;
  std::unordered_map<std::uint64_t, const Coord3D*> found_;
  std::deque<Coord3D> points_;
};

/// The snappers of the targets that are not wholly in one category, in the targets' order; those
/// found so far if the progress is stopped.
std::vector<NodeSnapper> examine(const CSkeletonBase& skeleton,
                                 std::span<CSkeletonElement* const> targets,
                                 TransitionPointCache& cache, ProgressScope& progress) {
  std::vector<NodeSnapper> snappers;
  for (CSkeletonElement* element : targets) {
    // A stopped snap is thrown away by its caller, who waits for it meanwhile.
    if (progress.stopped()) return snappers;
    if (element->homogeneity(skeleton) == 1.0) continue;
    TransitionPoints points;
    for (int edge = 0; edge < 6; ++edge) {
      const auto [a, b] = element->getSegmentNodes(edge);
      points[edge] = cache.find(*a, *b);
    }
    if (std::optional<NodeSnapper> snapper = getNodeSnapper(*element, points)) {
      snappers.push_back(std::move(*snapper));
    }
    progress.report(element->getIndex() + 1);
  }
  // Homogeneous elements report nothing, so the last report may fall short of the whole.
  progress.report(skeleton.nelements());
  return snappers;
}

/// The order of trial: by priority, shuffled within each.
std::vector<int> workList(const std::vector<NodeSnapper>& snappers) {
  std::map<short, std::vector<int>> groups;
  for (int i = 0; i < static_cast<int>(snappers.size()); ++i) {
    groups[snappers[i].get_priority()].push_back(i);
  }
  std::vector<int> work;
  work.reserve(snappers.size());
  for (auto& [priority, group] : groups) {
    shuffle(group);
    work.insert(work.end(), group.begin(), group.end());
  }
  return work;
}

/// For each node, the places in the work list of the snappers of its elements, in that order.
class WorkByNode {
public:
  WorkByNode(int nnodes, const std::vector<NodeSnapper>& snappers, const std::vector<int>& work)
      : start_(nnodes + 1, 0), places_(4 * work.size()) {
    for (const int snapper : work) {
      for (const CSkeletonNode* node : snappers[snapper].getElement().getNodes()) {
        ++start_[node->getIndex() + 1];
      }
    }
    for (int n = 0; n < nnodes; ++n) start_[n + 1] += start_[n];
    std::vector<int> filled(start_.begin(), start_.end() - 1);
    for (int place = 0; place < static_cast<int>(work.size()); ++place) {
      for (const CSkeletonNode* node : snappers[work[place]].getElement().getNodes()) {
        places_[filled[node->getIndex()]++] = place;
      }
    }
  }

  std::span<const int> places(const CSkeletonNode& node) const {
    const int n = node.getIndex();
    return std::span(places_).subspan(start_[n], start_[n + 1] - start_[n]);
  }

private:
  std::vector<int> start_, places_;
};

/// Tries every snapper once, or until the progress is stopped. After a snapper has moved nodes,
/// those still waiting whose elements hold one of them go next, in work-list order, behind those
/// already pulled forward.
int snapInOrder(CDeputySkeleton& deputy, const CSkelModCriterion& criterion,
                std::vector<NodeSnapper>& snappers, ProgressScope& progress) {
  const std::vector<int> work = workList(snappers);
  const std::size_t total = work.size();
  progress.nextLoop(total, "Attempted to snap node {}");
  const WorkByNode byNode(deputy.nnodes(), snappers, work);
  std::vector<char> waiting(total, 1);
  std::vector<int> queue;  // of places in the work list; each enters once
  queue.reserve(total);
  // The voxels stay as they are, so a tetrahedron in one place has one homogeneity throughout.
  HomogeneityMemo memo(deputy);
  MovedNodes moved(deputy.nnodes());
  std::vector<CSkeletonNode*> justMoved;
  std::vector<int> pulled;
  std::size_t next = 0, head = 0, count = 0;
  while (true) {
    while (next < total && !waiting[next]) ++next;
    if (next == total) break;
    waiting[next] = 0;
    queue.push_back(static_cast<int>(next));
    while (head < queue.size()) {
      if (progress.stopped()) return moved.size();
      justMoved.clear();
      snappers[work[queue[head++]]].apply(deputy, criterion, memo, moved, justMoved);
      ++count;
      pulled.clear();
      for (const CSkeletonNode* node : justMoved) {
        for (const int place : byNode.places(*node)) {
          if (waiting[place]) pulled.push_back(place);
          waiting[place] = 0;
        }
      }
      std::ranges::sort(pulled);
      queue.insert(queue.end(), pulled.begin(), pulled.end());
      progress.report(count);
    }
  }
  return moved.size();
}

}  // namespace

std::vector<CSkeletonElement*>& SnapNodeTargets::getElements(const CSkeletonBase& skeleton) {
  if (judgesHomogeneity_) skeleton.findHomogeneities();
  elements_.clear();
  for (CSkeletonElement* element : skeleton.elements()) {
    if (isTarget(skeleton, *element)) elements_.push_back(element);
  }
  return elements_;
}

SkeletonOwner<CDeputySkeleton> SnapNodes::snap(CSkeletonBase& skeleton) {
  SnapNodeTargets& targets = targets_.require("modifier's target");
  const CSkelModCriterion& criterion = criterion_.require("modifier's criterion");
  ProgressScope progress("SnapNodes", skeleton.nelements(), "examining elements: {}");
  CSkeleton& sheriff = skeleton.sheriffSkeleton();
  CDeputySkeleton* const wasActive = sheriff.activeDeputy();
  ScopeExit restore([&] {
    if (wasActive) {
      wasActive->activate();
    } else {
      sheriff.activate();
    }
  });
  // Declared after the guard, it is destroyed before the guard runs.
  SkeletonOwner<CDeputySkeleton> deputy = skeleton.deputyCopy();
  deputy->activate();

  TransitionPointCache points(skeleton);
  std::vector<NodeSnapper> snappers =
      examine(skeleton, targets.getElements(*deputy), points, progress);
  nsnapped_ = snapInOrder(*deputy, criterion, snappers, progress);
  restore.dismiss();
  return deputy;
}

}  // namespace zem
