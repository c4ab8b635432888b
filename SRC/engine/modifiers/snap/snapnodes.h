// Node snapping: a deputy of the skeleton whose nodes have moved onto the boundaries between voxel
// categories, so that the faces of the elements follow the microstructure.
//
//   SnapHeterogenous targets(0.9);
//   AverageEnergy criterion(0.8);
//   SnapNodes snap(targets, criterion);
//   SkeletonOwner<CDeputySkeleton> snapped = snap.snap(*skeleton);
//
// Along an edge of a target element the category may change exactly once: that is the edge's
// transition point. The pattern of edges with such points picks a snapper (nodesnappers.h), and
// the criterion takes the best of its moves. Snappers go by the priority of their kind, in random
// order within one priority, except that those whose elements share a node that has just moved go
// next. No node moves twice in one application.
#pragma once

#include <vector>

#include "engine/modifiers/cskeletonmodifier.h"
#include "engine/modifiers/snap/nodesnappers.h"

namespace zem {

/// The elements that node snapping examines, whether or not they are active.
class SnapNodeTargets : public WeakTarget {
public:
  virtual ~SnapNodeTargets() = default;
  SnapNodeTargets(const SnapNodeTargets&) = delete;
  SnapNodeTargets& operator=(const SnapNodeTargets&) = delete;

  /// In the skeleton's element order. The list is this object's, refilled by each call.
  std::vector<CSkeletonElement*>& getElements(const CSkeletonBase& skeleton);

protected:
  /// Targets that judge by homogeneity have every element's found on all cores first.
  explicit SnapNodeTargets(bool judgesHomogeneity = false)
      : judgesHomogeneity_(judgesHomogeneity) {}

  virtual bool isTarget(const CSkeletonBase& skeleton, const CSkeletonElement& element) const = 0;

private:
  bool judgesHomogeneity_;
  std::vector<CSkeletonElement*> elements_;
};

class SnapAll final : public SnapNodeTargets {
public:
  SnapAll() = default;

private:
  bool isTarget(const CSkeletonBase&, const CSkeletonElement&) const override { return true; }
};

class SnapSelected final : public SnapNodeTargets {
public:
  SnapSelected() = default;

private:
  bool isTarget(const CSkeletonBase&, const CSkeletonElement& element) const override {
    return element.isSelected();
  }
};

/// Those whose homogeneity is below the threshold.
class SnapHeterogenous final : public SnapNodeTargets {
public:
  explicit SnapHeterogenous(double threshold) : SnapNodeTargets(true), threshold_(threshold) {}

private:
  bool isTarget(const CSkeletonBase& skeleton, const CSkeletonElement& element) const override {
    return element.homogeneity(skeleton) < threshold_;
  }
  double threshold_;
};

class SnapNodes final : public CSkeletonModifier {
public:
  /// Neither is owned. An application throws ErrProgrammingError if either has been freed.
  SnapNodes(SnapNodeTargets& targets, const CSkelModCriterion& criterion)
      : targets_(&targets), criterion_(&criterion) {}

  /// An activated deputy, which the caller owns.
  CSkeletonBase* apply(CSkeletonBase* skeleton) override { return snap(*skeleton).release(); }
  /// The new deputy of `skeleton`, active, with the nodes snapped. If anything throws, there is
  /// none, and the member of the family that was active is active again. Once its progress is
  /// stopped, it tries no more nodes: the deputy has the moves made so far.
  SkeletonOwner<CDeputySkeleton> snap(CSkeletonBase& skeleton);

  /// The nodes that the last application moved.
  int getNumSnapped() const { return nsnapped_; }

private:
  WeakRef<SnapNodeTargets> targets_;
  WeakRef<const CSkelModCriterion> criterion_;
  int nsnapped_ = 0;
};

}  // namespace zem
