// The sheriff: the skeleton that owns its objects, and through which they are added and removed.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "engine/skeleton/cskeletonbase.h"
#include "engine/skeleton/skeletongrid.h"

namespace zem {

/// An empty skeleton, for gridcreation.h or addNode() and createElement() to fill.
SkeletonOwner<CSkeleton> newCSkeleton(CMicrostructure& microstructure,
                                      const std::array<bool, 3>& periodicity = {});

class CSkeleton final : public CSkeletonBase, public std::enable_shared_from_this<CSkeleton> {
  struct FromFactory {};

public:
  CSkeleton(FromFactory, Domain domain);
  ~CSkeleton() override;

  std::string_view classname() const override { return "CSkeleton"; }

  // Adding

  /// A node on a side of the box may move only within that side.
  CSkeletonNode& addNode(const Coord3D& position);
  /// From the indices of its nodes.
  CSkeletonElement& createElement(const std::array<int, 4>& corners);
  /// Gives the element the next index, makes its nodes and parents list it, and makes those of its
  /// segments and faces that are missing. It must have four different nodes of this skeleton.
  CSkeletonElement& acceptProvisionalElement(std::unique_ptr<CSkeletonElement> element);
  /// A new one is defunct until an element uses it.
  CSkeletonSegment& getOrCreateSegment(CSkeletonNode& a, CSkeletonNode& b) {
    return objects_.segments.getOrCreate({&a, &b});
  }
  CSkeletonFace& getOrCreateFace(CSkeletonNode& a, CSkeletonNode& b, CSkeletonNode& c) {
    return objects_.faces.getOrCreate({&a, &b, &c});
  }

  // Removing, which only marks objects defunct. They can be read until cleanUp().

  /// Its nodes no longer list it. What no other element uses goes with it.
  void removeElement(CSkeletonElement& element);
  /// The range must not be a node's own list, which changes on the way.
  void removeElements(const auto& elements) {
    for (CSkeletonElement* element : elements) removeElement(*element);
    setNeedsCleanUp();
  }
  /// With its segments and faces. Elements that still use it at cleanUp() go too.
  void removeNode(CSkeletonNode& node);
  /// Makes the next cleanUp() free the unused objects, even if nothing was removed.
  void setNeedsCleanUp() { needsCleanUp_ = true; }

  // Moving, which activates the sheriff first. Deputies that have not moved the node follow.

  bool moveNodeTo(CSkeletonNode& node, const Coord3D& target);
  bool moveNodeBy(CSkeletonNode& node, const Coord3D& displacement);

  // Deputies

  /// Null while the sheriff itself is active.
  CDeputySkeleton* activeDeputy() const { return activeDeputy_; }
  /// Oldest first.
  const std::vector<CDeputySkeleton*>& getDeputyList() const { return deputies_; }
  /// Deactivates the deputy and takes it off the list. It stays usable until it is destroyed.
  void removeDeputy(const CDeputySkeleton& deputy);

  int nDeputies() const override { return static_cast<int>(deputies_.size()); }
  void activate() override { deputize(nullptr); }
  Coord3D nodePositionForSkeleton(const CSkeletonNode& node) const override;
  NodePositionMap getMovedNodes() const override { return {}; }

  /// The grid with its locators, after a cleanUp().
  SkeletonGrid& cleanGrid();

private:
  friend class CSkeletonBase;
  friend class CDeputySkeleton;
  friend SkeletonOwner<CSkeleton> newCSkeleton(CMicrostructure&, const std::array<bool, 3>&);

  void requireOwn(const CSkeletonNode& node) const;

  void addDeputy(CDeputySkeleton& deputy);
  void forgetDeputy(const CDeputySkeleton& deputy);
  /// Makes that deputy the active member of the family, or the sheriff for null.
  void deputize(CDeputySkeleton* deputy);

  void copyNodes(CSkeleton& target) const;
  void copyElements(CSkeleton& target) const;

  void freeRemoved();
  void markUnused();
  void renumber();

  SkeletonGrid grid_{*this};
  Objects objects_;
  std::unique_ptr<BoundaryTable> boundaries_;
  bool needsCleanUp_ = false;

  std::vector<CDeputySkeleton*> deputies_;
  std::vector<CDeputySkeleton*> livingDeputies_;  // also those that were removed from the list
  CDeputySkeleton* activeDeputy_ = nullptr;
};

}  // namespace zem
