// A skeleton that differs from its sheriff only in where some nodes are.
#pragma once

#include <memory>

#include "engine/skeleton/cskeleton2.h"

namespace zem {

/// An inactive deputy with the skeleton's positions. A deputy's deputy has the same sheriff.
/// It inherits the homogeneity index, which is computed first if need be.
SkeletonOwner<CDeputySkeleton> newCDeputySkeleton(CSkeletonBase& skeleton);

class CDeputySkeleton final : public CSkeletonBase {
  struct FromFactory {};

public:
  CDeputySkeleton(FromFactory, CSkeletonBase& skeleton);
  /// If it is active, the sheriff takes over.
  ~CDeputySkeleton() override;

  std::string_view classname() const override { return "CDeputySkeleton"; }

  bool activated() const { return sheriff_->activeDeputy() == this; }
  void activate() override { sheriff_->deputize(this); }
  int nDeputies() const override { return 0; }
  Coord3D nodePositionForSkeleton(const CSkeletonNode& node) const override;
  NodePositionMap getMovedNodes() const override;
  /// While the deputy is active, where the sheriff has the node.
  Coord3D originalPosition(const CSkeletonNode& node) const;

  // The node's own moves, for this deputy alone. They activate it first.

  bool moveNodeTo(CSkeletonNode& node, const Coord3D& target);
  bool moveNodeBy(CSkeletonNode& node, const Coord3D& displacement);
  void moveNodeBack(CSkeletonNode& node);

private:
  friend class CSkeleton;
  friend SkeletonOwner<CDeputySkeleton> newCDeputySkeleton(CSkeletonBase&);

  void swapPositions();
  void deactivate();
  void dropDefunct();

  std::shared_ptr<CSkeleton> sheriff_;
  /// For each node that it has moved, the position that the node does not have now: the sheriff's
  /// while the deputy is active, and otherwise the deputy's.
  NodePositionMap storedPositions_;
};

}  // namespace zem
