/*
 * Cuts a tetrahedron in two at a node on one of its segments, recording everything in a
 * provisional change. Each end of the segment is exchanged for the node in turn, and the resulting
 * half goes into the change before the callback sees it. A half that would be flat against the box
 * becomes replacements of its face and box edges instead. The sliver callback matches the old
 * faces and segment with those of each half.
 */
#include "engine/modifiers/rationalize/halving.h"

#include "engine/skeleton/adjacency.h"
#include "engine/skeleton/domainbox.h"

namespace zem {
namespace {

/// The node's place among the element's, by uid; -1 if it is none of them.
int positionOf(const CSkeletonMultiNodeSelectable& object, const CSkeletonNode& node) {
  for (int i = 0; i < object.nnodes(); ++i) {
    if (object.node(i).getUid() == node.getUid()) return i;
  }
  return -1;
}

}  // namespace

bool splitTetrahedronInHalf(CSkeletonElement& element, CSkeletonSegment& segment,
                            CSkeletonNode& node, ProvisionalChanges& change,
                            const SplitTetCallback& callback, std::string_view name) {
  CSkeleton& skeleton = change.skeleton();
  change.removeElement(element);
  for (int i = 0; i < 2; ++i) {
    CSkeletonNode& end = segment.node(i);
    const int d = positionOf(element, end);
    if (d < 0) continue;
    CSkeletonElement::Nodes nodes;
    std::ranges::copy(element.getNodes(), nodes.begin());
    // The node takes the end's own slot, so the other corners keep their places: A, B, C, D with d
    // = 1 becomes A, node, C, D.
    nodes[d] = &node;
    if (!onOuterFace(skeleton, nodes)) {
      auto owned = std::make_unique<CSkeletonElement>(nodes, element.getParents(), name);
      CSkeletonElement& half = *owned;
      // The move passes on ownership only; `half` refers to the element itself and stays valid for
      // the callback.
      change.insertElement(std::move(owned));
      // This half lost end i, so its piece of the segment runs from the node to the other end.
      change.substituteSegment(segment, node, segment.node(1 - i));
      if (!callback.callback(change, half, node)) return false;
      continue;
    }
    // The half would be flat: the node lies in the face opposite the end, which it divides.
    CSkeletonNode& p = *nodes[(d + 1) % 4];
    // Counting on from d modulo 4 skips the slot that now holds the node: d = 2 gives 3, 0 and 1.
    CSkeletonNode& q = *nodes[(d + 2) % 4];
    CSkeletonNode& r = *nodes[(d + 3) % 4];
    CSkeletonFace* face = skeleton.findExistingFace(p, q, r);
    if (face != nullptr) {
      change.substituteFace(*face, node, p, q);
      change.substituteFace(*face, node, q, r);
      change.substituteFace(*face, node, r, p);
    }
    edgeTest_(node, p, q, change);
    edgeTest_(node, q, r, change);
    edgeTest_(node, r, p, change);
  }
  return true;
}

void edgeTest_(CSkeletonNode& node, CSkeletonNode& a, CSkeletonNode& b,
               ProvisionalChanges& change) {
  CSkeleton& skeleton = change.skeleton();
  const NodeArray<3> nodes{&node, &a, &b};
  if (!onOuterEdge(skeleton, nodes)) return;
  CSkeletonSegment* segment = skeleton.findExistingSegment(a, b);
  if (segment == nullptr) return;
  const Coord3D u = node.position() - a.position();
  const Coord3D v = node.position() - b.position();
  // On one line, u and v point the same way only if the node is outside a and b. With a at 0, b at
  // 1 and the node at 3, they are 3 and 2, and the longer picks a. With the node at 0.25 they are
  // 0.25 and -0.75, and both pieces are recorded.
  if (dot(u, v) > 0) {
    // The node lies beyond one end: the segment from the far end to it covers the old one.
    change.substituteSegment(*segment, node, norm2(u) > norm2(v) ? a : b);
  } else {
    change.substituteSegment(*segment, node, a);
    change.substituteSegment(*segment, node, b);
  }
}

bool RemoveFlatCallback::callback(ProvisionalChanges& change, CSkeletonElement& half,
                                  CSkeletonNode& node) const {
  const int p = positionOf(half, node);
  const auto m = [&](int k) -> CSkeletonNode& { return half.node((p + k + 4) % 4); };
  checkFace(node, m(1), m(2), change);
  checkFace(node, m(2), m(3), change);
  checkFace(node, m(3), m(1), change);
  for (int k = 0; k < 4; ++k) {
    if (k == p) continue;
    const NodeArray<3> nodes{&segment_.node(0), &segment_.node(1), &half.node(k)};
    if (onOuterEdge(change.skeleton(), nodes))
      change.substituteSegment(segment_, node, half.node(k));
  }
  return true;
}

void RemoveFlatCallback::checkFace(CSkeletonNode& node, CSkeletonNode& a, CSkeletonNode& b,
                                   ProvisionalChanges& change) const {
  for (int j = 0; j < 4; ++j) {
    CSkeletonFace& face = getElementFace(change.skeleton(), sliver_, j);
    const int ia = face.getNodeIndexIntoList(a), ib = face.getNodeIndexIntoList(b);
    if (ia < 0 || ib < 0) continue;
    // The three indices of a triangle add up to 3, so ia = 0 and ib = 2 leave corner 1.
    const CSkeletonNode& c = face.node(3 - ia - ib);
    // For the two corners off the segment this holds for two faces of the sliver, one at each end,
    // and both pass to the same new face.
    if (&c == &segment_.node(0) || &c == &segment_.node(1)) change.substituteFace(face, a, b, node);
  }
}

}  // namespace zem
