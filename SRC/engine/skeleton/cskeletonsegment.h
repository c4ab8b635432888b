// The edges of a skeleton, with and without a direction.
#pragma once

#include "engine/skeleton/multinodeselectable.h"

namespace zem {

class CMicrostructure;

class CSkeletonSegment final : public CSkeletonElementPart {
public:
  using Nodes = NodeArray<2>;
  explicit CSkeletonSegment(const Nodes& nodes) : CSkeletonElementPart(nodes) {}

  /// Node 0 for any node but node 0.
  CSkeletonNode& get_other_node(const CSkeletonNode& end) const { return node(&end == &node(0)); }

  double length() const { return lengthIn({1, 1, 1}); }
  double lengthInVoxelUnits(const CMicrostructure& microstructure) const;
  /// With each side of the microstructure as the unit of its axis.
  double lengthInFractionalUnits(const CMicrostructure& microstructure) const;

  double homogeneity(const CSkeletonBase& skeleton) const override;
  /// The category that holds most of its length.
  int dominantPixel(const CSkeletonBase& skeleton) const;

  VTKCellType getCellType() const override { return VTK_LINE; }
  void print(std::ostream& os) const override;
  std::string_view classname() const override { return "CSkeletonSegment"; }
  std::string_view modulename() const override { return "radare.SWIG.engine.cskeletonsegment"; }

private:
  double lengthIn(const Coord3D& units) const;
};

/// A segment that runs from its node 0 to its node 1 (direction 1), or the other way (-1).
class OrientedCSkeletonSegment : public WeakTarget {
public:
  /// Held as the skeleton's objects are (CSkeletonSelectable).
  static constexpr bool heldThroughOwner = true;
  static constexpr unsigned holdParts = Hold::skeletons;

  OrientedCSkeletonSegment(CSkeletonSegment& segment, int direction)
      : segment_(&segment), direction_(direction) {}
  /// The one that leaves `start`.
  OrientedCSkeletonSegment(CSkeletonSegment& segment, const CSkeletonNode& start)
      : segment_(&segment) {
    set_direction(start);
  }

  CSkeletonSegment& get_segment() const { return *segment_; }
  /// What a new one that Python is handed depends on.
  const CSkeletonSegment* owner() const { return segment_; }
  int direction() const { return direction_; }
  CSkeletonNode& start() const { return segment_->node(direction_ < 0); }
  CSkeletonNode& end() const { return segment_->node(direction_ > 0); }
  /// start() for 0 and end() for 1. Otherwise throws ErrBadIndex.
  CSkeletonNode& getNode(int i) const;
  Coord3D get_direction_vector() const { return end().position() - start().position(); }

  void reverse() { direction_ = -direction_; }
  /// -1 for any node but node 0.
  void set_direction(const CSkeletonNode& from) {
    direction_ = &from == &segment_->node(0) ? 1 : -1;
  }
  /// Throws ErrProgrammingError unless those are the segment's nodes.
  void set_direction(const CSkeletonNode& from, const CSkeletonNode& to);

  /// In the segment's own order, whatever the direction.
  vtkSmartPointer<vtkIdList> getPointIds() const;
  VTKCellType getCellType() const { return segment_->getCellType(); }

private:
  CSkeletonSegment* segment_;
  int direction_;
};

std::ostream& operator<<(std::ostream& os, const OrientedCSkeletonSegment& segment);

}  // namespace zem
