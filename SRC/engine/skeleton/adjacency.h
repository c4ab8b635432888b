// Which objects of a skeleton touch which.
//
// Only the nodes of each object and the elements of each node are stored. The rest is derived here,
// in time proportional to the number of elements round a node. The elements of any object are its
// getElements().
//
// An object's own segment or face that the skeleton lacks is an ErrProgrammingError.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "engine/skeleton/cskeletonbase.h"

namespace zem {

// The parts of an object, by their local numbers, which are not checked

/// Segment i joins the face's nodes i and i + 1.
CSkeletonSegment& getFaceSegment(const CSkeletonBase& skeleton, const CSkeletonFace& face, int i);
CSkeletonSegment& getElementSegment(const CSkeletonBase& skeleton, const CSkeletonElement& element,
                                    int edge);
CSkeletonFace& getElementFace(const CSkeletonBase& skeleton, const CSkeletonElement& element,
                              int face);
/// Pointing out of the element.
OrientedCSkeletonFace getOrientedFace(const CSkeletonBase& skeleton,
                                      const CSkeletonElement& element, int face);

std::array<CSkeletonSegment*, 3> getFaceSegments(const CSkeletonBase& skeleton,
                                                 const CSkeletonFace& face);
std::array<CSkeletonSegment*, 6> getElementSegments(const CSkeletonBase& skeleton,
                                                    const CSkeletonElement& element);
std::array<CSkeletonFace*, 4> getElementFaces(const CSkeletonBase& skeleton,
                                              const CSkeletonElement& element);

// What is round an object, in uid order

/// The nodes that a segment joins to this one.
std::vector<CSkeletonNode*> getNeighborNodes(const CSkeletonNode& node);
std::vector<CSkeletonSegment*> getNodeSegments(const CSkeletonBase& skeleton, CSkeletonNode& node);
std::vector<CSkeletonFace*> getNodeFaces(const CSkeletonBase& skeleton, const CSkeletonNode& node);
std::vector<CSkeletonFace*> getSegmentFaces(const CSkeletonBase& skeleton,
                                            const CSkeletonSegment& segment);
/// The mean position of the node's neighbours, or of those given in uid order; its own position if
/// there are none.
Coord3D averageNeighborPosition(const CSkeletonNode& node);
Coord3D averageNeighborPosition(const CSkeletonNode& node, NodeSpan neighbours);
/// The same, if the node is free along every axis. Otherwise it averages only the neighbours that
/// are fixed along every axis along which the node is fixed.
Coord3D averageConstrainedNbrPosition(const CSkeletonNode& node);
Coord3D averageConstrainedNbrPosition(const CSkeletonNode& node, NodeSpan neighbours);
/// The other elements that share at least a node with this one.
std::vector<CSkeletonElement*> getElementNeighbors(const CSkeletonElement& element);
/// The element across the face from this one; null if there is none, or no face.
CSkeletonElement* getSister(const CSkeletonElement& element, const CSkeletonFace* face);

/// The first element of the segment or face, whatever its direction; null if it has none.
CSkeletonElement* getOrientedSegmentElement(const OrientedCSkeletonSegment& segment);
CSkeletonElement* getOrientedFaceElement(const OrientedCSkeletonFace& face);

// By nodes

/// From the first two or three node indices; null if there is none. Throws ErrBadIndex if there are
/// fewer, or one names no node.
CSkeletonSegment* findExistingSegmentByIds(const CSkeletonBase& skeleton, std::span<const int> ids);
CSkeletonFace* findExistingFaceByIds(const CSkeletonBase& skeleton, std::span<const int> ids);
/// The existing face, pointing along the right-hand normal of a, b, c.
OrientedCSkeletonFace createOrientedFace(const CSkeletonBase& skeleton, CSkeletonNode& a,
                                         CSkeletonNode& b, CSkeletonNode& c);

}  // namespace zem
