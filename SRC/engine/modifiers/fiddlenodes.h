// Node fiddling: modifiers that move nodes one at a time and never change the topology.
//
// apply() gives a deputy of the skeleton with no node moved. The application then calls
// coreProcess() on that deputy once for each sweep of its own loop, and reads the counters after
// each call to decide when to stop. Each proposed move is judged by the criterion; with a positive
// temperature a rejected but legal move may still pass a Metropolis test.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/modifiers/cskeletonmodifier.h"
#include "engine/skeleton/cdeputyskeleton.h"

namespace zem {

class CSkelModCriterion;
class DeputyProvisionalChanges;

// Which nodes move

/// A node is movable when it is unpinned and free along some axis.
class FiddleNodesTargets : public WeakTarget {
public:
  virtual ~FiddleNodesTargets() = default;
  FiddleNodesTargets(const FiddleNodesTargets&) = delete;
  FiddleNodesTargets& operator=(const FiddleNodesTargets&) = delete;

  /// Built by the first call for a skeleton, and the same list, in the order that its user left,
  /// for later calls on that skeleton until cleanUp(). A call for another skeleton builds it
  /// afresh.
  virtual std::vector<CSkeletonNode*>& getNodes(const CSkeletonBase& skeleton);
  /// Makes the next getNodes() build the list again.
  void cleanUp() { built_.reset(); }

protected:
  FiddleNodesTargets() = default;

  virtual std::vector<CSkeletonNode*> findNodes(const CSkeletonBase& skeleton) const = 0;

private:
  std::vector<CSkeletonNode*> nodes_;
  std::optional<uidtype> built_;  // for that skeleton
};

/// The active, movable nodes that pass a test, in the skeleton's node order.
class NodeWiseTargets : public FiddleNodesTargets {
protected:
  virtual bool qualifies(const CSkeletonNode& node) const = 0;

private:
  std::vector<CSkeletonNode*> findNodes(const CSkeletonBase& skeleton) const override;
};

class AllNodes final : public NodeWiseTargets {
  bool qualifies(const CSkeletonNode&) const override { return true; }
};

class SelectedNodes final : public NodeWiseTargets {
  bool qualifies(const CSkeletonNode& node) const override { return node.isSelected(); }
};

class NodesInGroup final : public NodeWiseTargets {
public:
  explicit NodesInGroup(std::string group) : group_(std::move(group)) {}

private:
  bool qualifies(const CSkeletonNode& node) const override { return node.is_in_group(group_); }
  std::string group_;
};

/// The movable nodes of the active elements that pass a test, each once, in uid order.
class ElementWiseTargets : public FiddleNodesTargets {
protected:
  virtual bool qualifies(const CSkeletonBase& skeleton, const CSkeletonElement& element) const = 0;

private:
  std::vector<CSkeletonNode*> findNodes(const CSkeletonBase& skeleton) const override;
};

class FiddleSelectedElements final : public ElementWiseTargets {
  bool qualifies(const CSkeletonBase&, const CSkeletonElement& element) const override {
    return element.isSelected();
  }
};

/// Of the elements whose homogeneity is below the threshold.
class FiddleHeterogeneousElements final : public ElementWiseTargets {
public:
  explicit FiddleHeterogeneousElements(double threshold) : threshold_(threshold) {}

private:
  bool qualifies(const CSkeletonBase& skeleton, const CSkeletonElement& element) const override {
    return element.homogeneity(skeleton) < threshold_;
  }
  double threshold_;
};

class FiddleElementsInGroup final : public ElementWiseTargets {
public:
  explicit FiddleElementsInGroup(std::string group) : group_(std::move(group)) {}

private:
  bool qualifies(const CSkeletonBase&, const CSkeletonElement& element) const override {
    return element.is_in_group(group_);
  }
  std::string group_;
};

/// The skeleton's internal boundary nodes, in uid order, found again at every call, whether or not
/// they are active or movable.
class InternalBoundaryNodes final : public FiddleNodesTargets {
public:
  std::vector<CSkeletonNode*>& getNodes(const CSkeletonBase& skeleton) override;

private:
  std::vector<CSkeletonNode*> findNodes(const CSkeletonBase& skeleton) const override {
    return skeleton.getInternalBoundaryNodes();
  }
};

// The modifiers

class FiddleNodes : public CSkeletonModifier {
public:
  /// A new deputy of the skeleton, with no node moved.
  CSkeletonBase* apply(CSkeletonBase* skeleton) override;

  /// One sweep over the target nodes of the deputy, which it activates, in an order shuffled
  /// afresh. Each node is judged against the moves accepted before it, and those stay when the
  /// sweep is stopped or throws. A node without elements is passed over.
  void coreProcess(CDeputySkeleton& deputy);

  /// These throw ErrProgrammingError once it has been freed.
  FiddleNodesTargets& getTargets() const { return targets_.require("modifier's target"); }
  const CSkelModCriterion& getCriterion() const {
    return criterion_.require("modifier's criterion");
  }

  // Of the last sweep; 0 before the first.

  /// Moves accepted and rejected.
  int getNok() const { return nok_; }
  int getNbad() const { return nbad_; }
  /// The sum of the energy changes of the accepted moves.
  double getDeltaE() const { return deltaE_; }
  /// The deputy's total energy at the start.
  double getTotalE() const { return totalE_; }

protected:
  FiddleNodes(FiddleNodesTargets& targets, const CSkelModCriterion& criterion, double T)
      : targets_(&targets), criterion_(&criterion), T_(T) {}

  /// The random part of a proposal, drawn for each node in the sweep's order, maybe before the
  /// nodes ahead of it are decided; nothing by default.
  virtual Coord3D draw(const CDeputySkeleton&) const { return {}; }
  /// Where the node should go, with what draw() gave for it. It reads only the node's elements and
  /// their nodes.
  virtual Coord3D getPosition(const CDeputySkeleton& skeleton, CSkeletonNode& node,
                              const Coord3D& drawn) const = 0;

private:
  /// Whether the criterion, or else the Metropolis test, takes the change; if so, it is made.
  bool decide(DeputyProvisionalChanges& change);

  WeakRef<FiddleNodesTargets> targets_;
  WeakRef<const CSkelModCriterion> criterion_;
  double T_;  // of the Metropolis test, which 0 or less turns off
  int nok_ = 0, nbad_ = 0;
  double deltaE_ = 0, totalE_ = 0;
};

/// A random step: along each axis, a standard normal number times `delta` voxels.
class Anneal final : public FiddleNodes {
public:
  Anneal(FiddleNodesTargets& targets, const CSkelModCriterion& criterion, double T, double delta)
      : FiddleNodes(targets, criterion, T), delta_(delta) {}

private:
  Coord3D draw(const CDeputySkeleton& skeleton) const override;
  Coord3D getPosition(const CDeputySkeleton& skeleton, CSkeletonNode& node,
                      const Coord3D& drawn) const override;
  double delta_;
};

/// To the average of the neighbours, as far as the node is free to go.
class Smooth final : public FiddleNodes {
public:
  Smooth(FiddleNodesTargets& targets, const CSkelModCriterion& criterion, double T)
      : FiddleNodes(targets, criterion, T) {}

private:
  Coord3D getPosition(const CDeputySkeleton& skeleton, CSkeletonNode& node,
                      const Coord3D& drawn) const override;
};

/// Moves the nodes on internal material boundaries the fraction `gamma` of the way to the average
/// of their neighbours across the boundary.
class SurfaceSmooth final : public FiddleNodes {
public:
  SurfaceSmooth(const CSkelModCriterion& criterion, double T, double gamma)
      : SurfaceSmooth(std::make_unique<InternalBoundaryNodes>(), criterion, T, gamma) {}

private:
  SurfaceSmooth(std::unique_ptr<InternalBoundaryNodes> targets, const CSkelModCriterion& criterion,
                double T, double gamma)
      : FiddleNodes(*targets, criterion, T), ownTargets_(std::move(targets)), gamma_(gamma) {}

  Coord3D getPosition(const CDeputySkeleton& skeleton, CSkeletonNode& node,
                      const Coord3D& drawn) const override;

  std::unique_ptr<InternalBoundaryNodes> ownTargets_;
  double gamma_;
};

}  // namespace zem
