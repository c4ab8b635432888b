/*
 * Triangle measurements come straight from the current node positions, so none of them goes stale
 * when a node moves. An oriented face adds only a sign to a shared CSkeletonFace. Its node order,
 * direction vector and offset are derived from that sign, and turning it leaves the face itself
 * unchanged.
 */
#include "engine/skeleton/cskeletonface.h"

#include <ostream>

#include <vtkIdList.h>

#include "common/voxels/cmicrostructure.h"

namespace zem {

// A face has three corners and a segment two, so with distinct corners one is always left over. A
// segment that shares no node with the face yields corner 0.
CSkeletonNode& CSkeletonFace::get_other_node(const CSkeletonSegment& segment) const {
  for (CSkeletonNode* corner : getNodes()) {
    if (!segment.hasNode(*corner)) return *corner;
  }
  throw ErrProgrammingError("Couldn't find other node");
}

CSkeletonElement* CSkeletonFace::get_other_element(const CSkeletonElement& element) const {
  for (CSkeletonElement* other : getElements()) {
    if (other != &element) return other;
  }
  return nullptr;
}

// The coordinates are divided before the area is taken, because each axis may have its own unit.
// With units (2, 1, 1), the triangle (0,0,0), (2,0,0), (0,1,0) has area 0.5, not 1.
double CSkeletonFace::areaIn(const Coord3D& units) const {
  const auto corner = [&](int i) { return componentQuotient(node(i).position(), units); };
  return triangleArea(corner(0), corner(1), corner(2));
}

double CSkeletonFace::areaInVoxelUnits(const CMicrostructure& microstructure) const {
  return areaIn(microstructure.sizeOfPixels());
}

double CSkeletonFace::areaInFractionalUnits(const CMicrostructure& microstructure) const {
  return areaIn(microstructure.size());
}

Coord3D CSkeletonFace::normal() const {
  const Coord3D& origin = node(0).position();
  const Coord3D product = cross(node(1).position() - origin, node(2).position() - origin);
  const double length = norm(product);
  // A degenerate triangle returns the zero vector as it is, since dividing by its zero length
  // would give NaNs.
  return length == 0 ? product : product / length;
}

bool CSkeletonFace::contains(const Coord3D& point) const {
  const auto turn = [&, n = normal()](int from, int to) {
    return dot(cross(node(from).position() - point, node(to).position() - point), n);
  };
  // The three turns add up to twice the area, so they cannot all be negative.
  return turn(0, 1) > 0 && turn(1, 2) > 0 && turn(2, 0) > 0;
}

void CSkeletonFace::print(std::ostream& os) const {
  os << "Face(" << getUid() << ", ";
  printNodes(os);
  os << ')';
}

CSkeletonNode& OrientedCSkeletonFace::getNode(int i) const {
  checkedIndex(i, 3);
  // Direction -1 maps 0, 1, 2 to nodes 2, 1, 0.
  return face_->node(direction_ > 0 ? i : 2 - i);
}

void OrientedCSkeletonFace::set_direction(const CSkeletonNode& a, const CSkeletonNode& b,
                                          const CSkeletonNode& c) {
  // Both steps must run the same way round the face. A repeated node, as in a, b, a, gives
  // opposite signs and is refused, with the old direction kept.
  const int order = face_->getNodeOrder(a, b);
  if (order == 0 || face_->getNodeOrder(b, c) != order) {
    throw ErrProgrammingError("Incorrect node set in OrientedCSkeletonFace");
  }
  direction_ = order;
}

vtkSmartPointer<vtkIdList> OrientedCSkeletonFace::getPointIds() const {
  return face_->getPointIds();
}

bool OrientedCSkeletonFace::operator==(const OrientedCSkeletonFace& other) const {
  // Equality is position by position, so the same triangle started from another corner, or
  // reversed, compares unequal.
  const auto agree = [&](int i) { return getNode(i).getIndex() == other.getNode(i).getIndex(); };
  return agree(0) && agree(1) && agree(2);
}

std::ostream& operator<<(std::ostream& os, const OrientedCSkeletonFace& face) {
  return os << "OrientedCSkeletonFace(face=" << face.get_face() << ", dir=" << face.direction()
            << ')';
}

long get_globalFaceCount() { return CSkeletonFace::liveCount(); }

long get_globalOrientedFaceCount() { return OrientedCSkeletonFace::liveCount(); }

}  // namespace zem
