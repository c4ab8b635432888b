/*
 * Edge lengths and homogeneity are computed from the two current node positions. An oriented
 * segment adds a sign to a shared CSkeletonSegment, and its start and end follow from that sign.
 */
#include "engine/skeleton/cskeletonsegment.h"

#include <ostream>

#include <vtkIdList.h>

#include "common/voxels/cmicrostructure.h"
#include "engine/skeleton/cskeletonbase.h"

namespace zem {

double CSkeletonSegment::lengthIn(const Coord3D& units) const {
  // Each axis is scaled before the norm is taken, since the units may differ. With units (2, 1,
  // 1), an edge from (0,0,0) to (6,4,0) becomes (3, 4, 0) and has length 5.
  return norm(componentQuotient(node(1).position(), units) -
              componentQuotient(node(0).position(), units));
}

double CSkeletonSegment::lengthInVoxelUnits(const CMicrostructure& microstructure) const {
  return lengthIn(microstructure.sizeOfPixels());
}

double CSkeletonSegment::lengthInFractionalUnits(const CMicrostructure& microstructure) const {
  return lengthIn(microstructure.size());
}

double CSkeletonSegment::homogeneity(const CSkeletonBase& skeleton) const {
  return skeleton.getMicrostructure().edgeHomogeneity(node(0).position(), node(1).position());
}

int CSkeletonSegment::dominantPixel(const CSkeletonBase& skeleton) const {
  return skeleton.getMicrostructure()
      .edgeHomogeneityCat(node(0).position(), node(1).position())
      .second;
}

void CSkeletonSegment::print(std::ostream& os) const {
  os << "Segment(" << getUid() << ", ";
  printNodes(os);
  os << ')';
}

CSkeletonNode& OrientedCSkeletonSegment::getNode(int i) const {
  // checkedIndex() rejects all but 0 and 1, so a result other than 0 means the end.
  return checkedIndex(i, 2) == 0 ? start() : end();
}

void OrientedCSkeletonSegment::set_direction(const CSkeletonNode& from, const CSkeletonNode& to) {
  // The one-argument overload takes any node but node 0 as direction -1, so foreign nodes must be
  // refused before it is called. The old direction survives the throw.
  if (segment_->getNodeOrder(from, to) == 0) {
    throw ErrProgrammingError("Incorrect node set in OrientedCSkeletonEdge");
  }
  set_direction(from);
}

vtkSmartPointer<vtkIdList> OrientedCSkeletonSegment::getPointIds() const {
  return segment_->getPointIds();
}

std::ostream& operator<<(std::ostream& os, const OrientedCSkeletonSegment& segment) {
  return os << "OrientedCSkeletonSegment(" << segment.start().position() << ", "
            << segment.end().position() << ')';
}

}  // namespace zem
