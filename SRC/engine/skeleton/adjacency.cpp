/*
 * Derives what touches what by walking from an object to its elements and collecting their nodes,
 * faces or neighbours. An object is often reached through several elements, so the collected lists
 * are reduced to one entry each, in uid order. Segments and faces are not built here but looked up
 * in the skeleton by their nodes. A lookup for a part of a given face or element throws if it
 * finds nothing, while the lookups by node indices return null. The averages of neighbour
 * positions are built on the same node lists.
 */
#include "engine/skeleton/adjacency.h"

#include <algorithm>

#include "common/runtime/zemcerr.h"

namespace zem {
namespace {

template <class T>
std::vector<T*> inUidOrder(std::vector<T*> objects) {
  // The sort brings repeated pointers together, which std::unique needs as it drops only adjacent
  // duplicates. Ordering by uid rather than by address also keeps results, including sums over the
  // list, independent of where objects lie in memory.
  std::ranges::sort(objects, CSkeletonSelectableLTUid());
  objects.erase(std::unique(objects.begin(), objects.end()), objects.end());
  return objects;
}

CSkeletonFace& requireFace(const CSkeletonBase& skeleton, const NodeArray<3>& nodes) {
  if (CSkeletonFace* face = skeleton.findExistingFace(*nodes[0], *nodes[1], *nodes[2]))
    return *face;
  throw ErrProgrammingError(concat(skeleton, " has no face ", CSkeletonMultiNodeKey(nodes)));
}

/// The faces of these elements whose opposite node the test accepts.
std::vector<CSkeletonFace*> facesOf(const CSkeletonBase& skeleton, const auto& elements,
                                    const auto& accepts) {
  std::vector<CSkeletonFace*> faces;
  for (const CSkeletonElement* element : elements) {
    for (int face = 0; face < 4; ++face) {
      // A tetrahedron's face contains every node except the opposite one, so testing that single
      // node tells whether the face touches the object of interest.
      if (accepts(element->node(tet::oppNode[face]))) {
        faces.push_back(&getElementFace(skeleton, *element, face));
      }
    }
  }
  // A face between two elements of the list is found once from each, and is reduced to one entry
  // here.
  return inUidOrder(std::move(faces));
}

CSkeletonElement* firstElementOf(const CSkeletonElementPart& part) {
  const ElementList elements = part.getElements();
  return elements.empty() ? nullptr : elements.front();
}

CSkeletonNode& nodeById(const CSkeletonBase& skeleton, std::span<const int> ids, int i) {
  // Two checks are at work: checkedIndex guards the position in the list, and getNode the index
  // read from it.
  return skeleton.getNode(ids[checkedIndex(i, ids.size())]);
}

}  // namespace

CSkeletonSegment& getFaceSegment(const CSkeletonBase& skeleton, const CSkeletonFace& face, int i) {
  // The modulus closes the loop: segment 2 joins nodes 2 and 0.
  CSkeletonNode &a = face.node(i), &b = face.node((i + 1) % 3);
  if (CSkeletonSegment* segment = skeleton.findExistingSegment(a, b)) return *segment;
  zemcerr << "CSkeletonBase::getFaceSegments: seg(" << i << ") = 0" << std::endl;
  zemcerr << "    nodes are: " << a << ' ' << b << std::endl;
  throw ErrProgrammingError("getFaceSegments failed!");
}

CSkeletonSegment& getElementSegment(const CSkeletonBase& skeleton, const CSkeletonElement& element,
                                    int edge) {
  const auto [a, b] = element.getSegmentNodes(edge);
  if (CSkeletonSegment* segment = skeleton.findExistingSegment(*a, *b)) return *segment;
  throw ErrProgrammingError(concat(skeleton, " has no segment ", element.getSegmentKey(edge)));
}

CSkeletonFace& getElementFace(const CSkeletonBase& skeleton, const CSkeletonElement& element,
                              int face) {
  return requireFace(skeleton, element.getFaceNodes(face));
}

OrientedCSkeletonFace getOrientedFace(const CSkeletonBase& skeleton,
                                      const CSkeletonElement& element, int face) {
  // The order of these nodes carries the direction: their right-hand normal points out of the
  // element, so they must be passed on unchanged.
  const auto [a, b, c] = element.getFaceNodes(face);
  return createOrientedFace(skeleton, *a, *b, *c);
}

std::array<CSkeletonSegment*, 3> getFaceSegments(const CSkeletonBase& skeleton,
                                                 const CSkeletonFace& face) {
  std::array<CSkeletonSegment*, 3> segments;
  for (int i = 0; i < 3; ++i) segments[i] = &getFaceSegment(skeleton, face, i);
  return segments;
}

std::array<CSkeletonSegment*, 6> getElementSegments(const CSkeletonBase& skeleton,
                                                    const CSkeletonElement& element) {
  std::array<CSkeletonSegment*, 6> segments;
  for (int i = 0; i < 6; ++i) segments[i] = &getElementSegment(skeleton, element, i);
  return segments;
}

std::array<CSkeletonFace*, 4> getElementFaces(const CSkeletonBase& skeleton,
                                              const CSkeletonElement& element) {
  std::array<CSkeletonFace*, 4> faces;
  for (int i = 0; i < 4; ++i) faces[i] = &getElementFace(skeleton, element, i);
  return faces;
}

std::vector<CSkeletonNode*> getNeighborNodes(const CSkeletonNode& node) {
  std::vector<CSkeletonNode*> neighbors;
  // Each tetrahedron contributes its three other nodes, so this is the exact count before
  // duplicates are removed, and the loop never reallocates.
  neighbors.reserve(3 * node.elements().size());
  for (const CSkeletonElement* element : node.elements()) {
    std::ranges::remove_copy(element->getNodes(), std::back_inserter(neighbors), &node);
  }
  return inUidOrder(std::move(neighbors));
}

Coord3D averageNeighborPosition(const CSkeletonNode& node) {
  return averageNeighborPosition(node, getNeighborNodes(node));
}

Coord3D averageNeighborPosition(const CSkeletonNode& node, NodeSpan neighbours) {
  // Returning the node's own position avoids dividing by zero, and means that a node moved to the
  // average stays where it is.
  if (neighbours.empty()) return node.position();
  Coord3D sum{};
  for (const CSkeletonNode* neighbour : neighbours) sum += neighbour->position();
  return sum * (1.0 / static_cast<double>(neighbours.size()));
}

Coord3D averageConstrainedNbrPosition(const CSkeletonNode& node) {
  return averageConstrainedNbrPosition(node, getNeighborNodes(node));
}

Coord3D averageConstrainedNbrPosition(const CSkeletonNode& node, NodeSpan neighbours) {
  // Free along an axis along which the node is fixed.
  const auto looser = [&node](const CSkeletonNode& other, int axis) {
    // True if the neighbour can move along an axis where the node cannot. Averaging such a
    // neighbour could draw the node off the plane or line that it is held to.
    return !node.movable(axis) && other.movable(axis);
  };
  // A node free along every axis has no looser neighbours, so the list needs no filtering.
  if (node.movable_x() && node.movable_y() && node.movable_z()) {
    return averageNeighborPosition(node, neighbours);
  }
  std::vector<CSkeletonNode*> alike;
  for (CSkeletonNode* neighbour : neighbours) {
    // For a node fixed along x alone, a neighbour fixed along x and y is kept, and one fixed only
    // along y is dropped. If none is kept, the average falls back to the node's own position.
    if (!looser(*neighbour, 0) && !looser(*neighbour, 1) && !looser(*neighbour, 2)) {
      alike.push_back(neighbour);
    }
  }
  return averageNeighborPosition(node, alike);
}

std::vector<CSkeletonSegment*> getNodeSegments(const CSkeletonBase& skeleton, CSkeletonNode& node) {
  std::vector<CSkeletonSegment*> segments;
  for (CSkeletonNode* neighbor : getNeighborNodes(node)) {
    if (auto* segment = skeleton.findExistingSegment(node, *neighbor)) segments.push_back(segment);
  }
  // The neighbours are distinct, so no segment repeats, but their uid order is not that of the
  // segments, which are therefore sorted again.
  return inUidOrder(std::move(segments));
}

std::vector<CSkeletonFace*> getNodeFaces(const CSkeletonBase& skeleton, const CSkeletonNode& node) {
  // Keeps three faces of each element round the node, leaving out the one opposite it.
  return facesOf(skeleton, node.elements(),
                 [&](const CSkeletonNode& opposite) { return &opposite != &node; });
}

std::vector<CSkeletonFace*> getSegmentFaces(const CSkeletonBase& skeleton,
                                            const CSkeletonSegment& segment) {
  // Of each element's four faces, the two that contain the segment are those whose opposite node
  // is not one of its ends.
  return facesOf(skeleton, segment.getElements(),
                 [&](const CSkeletonNode& opposite) { return !segment.hasNode(opposite); });
}

std::vector<CSkeletonElement*> getElementNeighbors(const CSkeletonElement& element) {
  std::vector<CSkeletonElement*> neighbors;
  for (const CSkeletonNode* node : element.getNodes()) {
    // The element is in the list of each of its own nodes, so it has to be left out every time. A
    // neighbour sharing a face is collected three times, once for each common node.
    std::ranges::remove_copy(node->elements(), std::back_inserter(neighbors), &element);
  }
  return inUidOrder(std::move(neighbors));
}

CSkeletonElement* getSister(const CSkeletonElement& element, const CSkeletonFace* face) {
  return face ? face->get_other_element(element) : nullptr;
}

CSkeletonElement* getOrientedSegmentElement(const OrientedCSkeletonSegment& segment) {
  // The direction plays no part, so both orientations of a segment give the same element.
  return firstElementOf(segment.get_segment());
}

CSkeletonElement* getOrientedFaceElement(const OrientedCSkeletonFace& face) {
  return firstElementOf(face.get_face());
}

CSkeletonSegment* findExistingSegmentByIds(const CSkeletonBase& skeleton,
                                           std::span<const int> ids) {
  return skeleton.findExistingSegment(nodeById(skeleton, ids, 0), nodeById(skeleton, ids, 1));
}

CSkeletonFace* findExistingFaceByIds(const CSkeletonBase& skeleton, std::span<const int> ids) {
  return skeleton.findExistingFace(nodeById(skeleton, ids, 0), nodeById(skeleton, ids, 1),
                                   nodeById(skeleton, ids, 2));
}

OrientedCSkeletonFace createOrientedFace(const CSkeletonBase& skeleton, CSkeletonNode& a,
                                         CSkeletonNode& b, CSkeletonNode& c) {
  // The direction 1 is provisional: set_direction replaces it according to the order of a, b, c.
  // Exchanging two of the nodes finds the same face but points it the other way.
  OrientedCSkeletonFace oriented(requireFace(skeleton, {&a, &b, &c}), 1);
  oriented.set_direction(a, b, c);
  return oriented;
}

}  // namespace zem
