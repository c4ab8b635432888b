// The triangles of a skeleton, with and without a side.
#pragma once

#include "engine/skeleton/cskeletonsegment.h"

namespace zem {

class CSkeletonFace final : public CSkeletonElementPart, public LiveCounted<CSkeletonFace> {
public:
  using Nodes = NodeArray<3>;
  explicit CSkeletonFace(const Nodes& nodes) : CSkeletonElementPart(nodes) {}

  /// The first node that is not on the segment.
  CSkeletonNode& get_other_node(const CSkeletonSegment& segment) const;
  /// The first of its elements that is not the given one; null on the outside of the skeleton.
  CSkeletonElement* get_other_element(const CSkeletonElement& element) const;

  double area() const { return areaIn({1, 1, 1}); }
  double areaInVoxelUnits(const CMicrostructure& microstructure) const;
  /// With each side of the microstructure as the unit of its axis.
  double areaInFractionalUnits(const CMicrostructure& microstructure) const;
  /// The right-hand normal of its nodes: of unit length, or zero if it has no area.
  Coord3D normal() const;
  /// Whether the point is strictly inside the triangle, as seen along the normal.
  bool contains(const Coord3D& point) const;

  VTKCellType getCellType() const override { return VTK_TRIANGLE; }
  void print(std::ostream& os) const override;
  std::string_view classname() const override { return "CSkeletonFace"; }
  std::string_view modulename() const override { return "radare.SWIG.engine.cskeletonface"; }

private:
  double areaIn(const Coord3D& units) const;
};

/// A face that points along its normal (direction 1), or against it with its nodes reversed (-1).
class OrientedCSkeletonFace : public LiveCounted<OrientedCSkeletonFace>, public WeakTarget {
public:
  /// Held as the skeleton's objects are (CSkeletonSelectable).
  static constexpr bool heldThroughOwner = true;
  static constexpr unsigned holdParts = Hold::skeletons;

  OrientedCSkeletonFace(CSkeletonFace& face, int direction) : face_(&face), direction_(direction) {}

  CSkeletonFace& get_face() const { return *face_; }
  /// What a new one that Python is handed depends on.
  const CSkeletonFace* owner() const { return face_; }
  int direction() const { return direction_; }
  /// Whether an OrientedSurface owns it, or the one that it is a copy of.
  bool inSurface() const { return inSurface_; }
  int nnodes() const { return face_->nnodes(); }
  /// Throws ErrBadIndex unless i is 0, 1 or 2.
  CSkeletonNode& getNode(int i) const;
  Coord3D get_direction_vector() const { return face_->normal() * direction_; }
  /// The dot product of the direction vector with any point of the face.
  double get_offset() const { return dot(get_direction_vector(), face_->center()); }
  /// 1 if its boundary runs along the segment from node 0 to node 1, -1 if the other way.
  int senseAlong(const CSkeletonSegment& segment) const {
    return direction_ * face_->getNodeOrder(segment.node(0), segment.node(1));
  }

  void reverse() { direction_ = -direction_; }
  /// To the right-hand normal of a, b, c. Throws ErrProgrammingError unless they are its nodes.
  void set_direction(const CSkeletonNode& a, const CSkeletonNode& b, const CSkeletonNode& c);

  /// In the face's own order, whatever the direction.
  vtkSmartPointer<vtkIdList> getPointIds() const;
  VTKCellType getCellType() const { return face_->getCellType(); }

  /// By the indices of nodes 0, 1 and 2, and so also between skeletons.
  bool operator==(const OrientedCSkeletonFace& other) const;
  bool operator<(const OrientedCSkeletonFace& other) const {
    return face_->getUid() < other.face_->getUid();
  }
  static bool ltKey(const OrientedCSkeletonFace& a, const OrientedCSkeletonFace& b) {
    return a.face_->key() < b.face_->key();
  }

private:
  friend class OrientedSurface;

  CSkeletonFace* face_;
  int direction_;
  bool inSurface_ = false;
};

std::ostream& operator<<(std::ostream& os, const OrientedCSkeletonFace& face);

long get_globalFaceCount();
long get_globalOrientedFaceCount();

}  // namespace zem
