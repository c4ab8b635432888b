// Which object of a skeleton is at or near a point.
//
// A search by a point cleans the skeleton up, and goes by where the nodes are now. The first after
// a change builds a locator, in linear time. The answer is null if the skeleton has no such object
// at all, or the point is not finite. Each is a query, which only brings the skeleton's own caches
// up to date, and so takes it as const.
#pragma once

#include "engine/skeleton/cskeletonbase.h"

namespace zem {

/// The element that holds the point, or else the nearest one.
CSkeletonElement* enclosingElement(const CSkeletonBase& skeleton, const Coord3D& point);
CSkeletonNode* nearestNode(const CSkeletonBase& skeleton, const Coord3D& point);

// Of the enclosing element: the one whose nodes have the greatest barycentric weights.
CSkeletonSegment* nearestSegment(const CSkeletonBase& skeleton, const Coord3D& point);
CSkeletonFace* nearestFace(const CSkeletonBase& skeleton, const Coord3D& point);

/// The element whose nodes have the cell's point ids as their indices, or null.
CSkeletonElement* findElement(const CSkeletonBase& skeleton, vtkCell& cell);

}  // namespace zem
