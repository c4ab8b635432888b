// Named sets of nodes, chains of segments and surfaces of faces, for boundary conditions.
#pragma once

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "common/runtime/hold.h"
#include "common/runtime/weakref.h"
#include "engine/skeleton/orientedsurface.h"
#include "engine/skeleton/segmentsequence.h"

namespace zem {

class CSkeleton;

/// Each kind has a map(target, direction, exterior), which gives the skeleton of the next or the
/// previous generation a boundary of the same name, from the relatives that the members have there.
/// It throws ErrSetupError if the name is in use. When it throws, the target is unchanged.
class CSkeletonBoundary : public PythonExportable<CSkeletonBoundary>, public WeakTarget {
public:
  explicit CSkeletonBoundary(std::string name) : name_(std::move(name)) {}

  /// Held as the skeleton's objects are (CSkeletonSelectable), through the pointer string of the
  /// skeleton's call that handed it out.
  static constexpr bool heldThroughOwner = true;
  static constexpr unsigned holdParts = Hold::skeletons;

  const std::string& get_name() const { return name_; }
  virtual int size() const = 0;
  bool empty() const { return size() == 0; }
  /// Whether it is marked as lying on the outside of the domain.
  virtual bool exterior() const { return false; }

  /// Empties it.
  virtual void remove() = 0;

  std::string_view modulename() const override { return "radare.SWIG.engine.cskeletonboundary"; }

private:
  friend class BoundaryTable;

  std::string name_;
};

class CSkeletonPointBoundary : public CSkeletonBoundary {
public:
  using CSkeletonBoundary::CSkeletonBoundary;

  const UidSet<CSkeletonNode>& getNodes() const { return nodes_; }
  bool hasNode(const CSkeletonNode& node) const { return nodes_.contains(&node); }
  int size() const override { return static_cast<int>(nodes_.size()); }

  void addNode(CSkeletonNode& node) { nodes_.insert(&node); }
  void appendNodes(NodeSpan nodes) { nodes_.insert(nodes.begin(), nodes.end()); }
  void removeNodes(NodeSpan nodes);
  void remove() override { nodes_.clear(); }

  /// Leaves out a relative that also stems from a node outside the boundary. With `exterior`, a
  /// relative must be as mobile as its node, and a corner of the box maps to that corner, whatever
  /// else was merged into it.
  CSkeletonPointBoundary& map(CSkeleton& target, SkeletonMapDir direction, bool exterior) const;

  static constexpr std::string_view className = "CSkeletonPointBoundary";
  std::string_view classname() const override { return className; }

private:
  UidSet<CSkeletonNode> nodes_;
};

/// One chain or loop, as long as each edit is first tried with its try_ function.
class CSkeletonEdgeBoundary : public CSkeletonBoundary {
public:
  using CSkeletonBoundary::CSkeletonBoundary;

  /// In chain order. An entry keeps its address for the boundary's life, even if it is removed.
  const std::list<OrientedCSkeletonSegment>& getOrientedSegments() const { return chain_; }
  std::vector<CSkeletonSegment*> getUnorientedSegments() const;
  /// In chain order, each once.
  std::vector<CSkeletonNode*> getNodes() const;
  /// Takes linear time.
  bool hasSegment(const CSkeletonSegment& segment) const;
  int size() const override { return static_cast<int>(chain_.size()); }
  double length() const;

  /// Whether the edit would leave one chain or loop, which is not empty.
  bool try_appendSegs(SegmentSpan segments) const;
  bool try_removeSegs(SegmentSpan segments) const;

  /// Grows the chain at both ends, and ignores the segments that this does not reach.
  void appendSegs(SegmentSpan segments);
  /// At the end, as they are.
  void appendOrientedSegs(std::span<const OrientedCSkeletonSegment> segments) {
    chain_.insert(chain_.end(), segments.begin(), segments.end());
  }
  /// What is left of a loop starts after the gap.
  void removeSegs(SegmentSpan segments);
  void remove() override { removed_.splice(removed_.end(), chain_); }
  void reverse();

  /// Segments that have no relatives, or whose ends have merged, are left out.
  CSkeletonEdgeBoundary& map(CSkeleton& target, SkeletonMapDir direction, bool exterior) const;

  static constexpr std::string_view className = "CSkeletonEdgeBoundary";
  std::string_view classname() const override { return className; }

private:
  std::list<OrientedCSkeletonSegment> chain_;
  std::list<OrientedCSkeletonSegment> removed_;  // Python may still hold them
};

/// One oriented surface, as long as each edit is first tried with its try_ function.
class CSkeletonFaceBoundary : public CSkeletonBoundary {
public:
  using CSkeletonBoundary::CSkeletonBoundary;

  const OrientedSurface& surface() const { return *surface_; }
  /// The oriented faces, in uid order.
  auto getFaces() const { return surface_->faces(); }
  std::vector<CSkeletonFace*> getUnorientedFaces() const;
  bool hasFace(const CSkeletonFace& face) const { return surface_->contains(face); }
  int size() const override { return surface_->size(); }
  double area() const;

  /// Whether the edit would leave one orientable piece, which is not empty.
  bool try_appendFaces(const CSkeletonBase& skeleton, FaceSpan faces) const;
  bool try_removeFaces(const CSkeletonBase& skeleton, FaceSpan faces) const;

  /// Not null.
  void setSurface(std::unique_ptr<OrientedSurface> surface);
  void addOrientedFace(const OrientedCSkeletonFace& face) { surface_->insert(face); }
  /// Grows the surface across its rim, so it cannot be empty or closed, and ignores the faces that
  /// this does not reach. Otherwise throws ErrUserError, with nothing changed.
  void appendFaces(const CSkeletonBase& skeleton, FaceSpan faces);
  void removeFaces(FaceSpan faces);
  void remove() override { surface_->clear(); }
  void reverse() { surface_->reverse(); }

  /// The new boundary is empty if the relatives are not one orientable piece.
  CSkeletonFaceBoundary& map(CSkeleton& target, SkeletonMapDir direction, bool exterior) const;

  static constexpr std::string_view className = "CSkeletonFaceBoundary";
  std::string_view classname() const override { return className; }

private:
  std::unique_ptr<OrientedSurface> surface_ = std::make_unique<OrientedSurface>();
};

template <class Boundary>
class Exterior final : public Boundary {
public:
  using Boundary::Boundary;

  bool exterior() const override { return true; }
  std::string_view classname() const override { return className; }

private:
  static inline const std::string className = "Exterior" + std::string(Boundary::className);
};

using ExteriorCSkeletonPointBoundary = Exterior<CSkeletonPointBoundary>;
using ExteriorCSkeletonEdgeBoundary = Exterior<CSkeletonEdgeBoundary>;
using ExteriorCSkeletonFaceBoundary = Exterior<CSkeletonFaceBoundary>;

}  // namespace zem
