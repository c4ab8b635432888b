// The candidate repairs of one badly shaped tetrahedron.
#include <array>
#include <set>

#include "common/runtime/scopeexit.h"
#include "engine/modifiers/rationalize/halving.h"
#include "engine/modifiers/rationalize/rationalizer.h"
#include "engine/skeleton/adjacency.h"
#include "engine/skeleton/domainbox.h"

namespace zem {
namespace {

using Mobility = std::array<bool, 3>;

/// The middles of a face's segments, segment k joining its nodes k and k + 1, and its centroid.
struct FacePoints {
  // Index k has to agree with getFaceSegment(skeleton_, face, k): the splits move a node to mid[k]
  // and then halve the elements around segment k.
  std::array<Coord3D, 3> mid;
  Coord3D centroid;
};

FacePoints getCentroidAndMidpoints(const CSkeletonFace& face) {
  const Coord3D &p0 = face.node(0).position(), &p1 = face.node(1).position(),
                &p2 = face.node(2).position();
  FacePoints points{{(p0 + p1) / 2, (p1 + p2) / 2, (p2 + p0) / 2}, face.center()};
  // A coordinate that the nodes share stays exact, so that a face on a side of the box keeps its
  // centroid on the side.
  for (int axis = 0; axis < 3; ++axis) {
    // The middles need no such repair, because doubling a shared coordinate and halving it again
    // is exact in binary floating point, while a division by three may round.
    if (p0[axis] == p1[axis] && p1[axis] == p2[axis]) points.centroid[axis] = p0[axis];
  }
  return points;
}

/// Free along an axis if some node of the target is, and the moved node is too.
Mobility mobilityOnto(const CSkeletonNode& node, const CSkeletonMultiNodeSelectable& target) {
  Mobility free{};
  for (int axis = 0; axis < 3; ++axis) {
    // For example, a node free along x, y and z that goes onto a segment whose ends are free along
    // (y, z) and (z) gets y and z. Both ends are fixed along x, so the node may not leave their
    // common x afterwards.
    free[axis] = node.movable(axis) && std::ranges::any_of(target.getNodes(), [&](const auto* n) {
                   return n->movable(axis);
                 });
  }
  return free;
}

// Null equals nothing, not even another null. Callers rely on this when a face has no second
// element or a lookup finds no face: the comparison then excludes nothing.
bool sameObject(const CSkeletonSelectable* a, const CSkeletonSelectable* b) {
  return a != nullptr && b != nullptr && a->getUid() == b->getUid();
}

/// The elements of the segment but those two.
ElementList othersAround(const CSkeletonSegment& segment, const CSkeletonElement& element,
                         const CSkeletonElement* other) {
  // This is a copy, so the erasing below leaves the segment's own list as it was.
  ElementList around = segment.getElements();
  const auto gone = std::ranges::remove_if(around, [&](const CSkeletonElement* e) {
    return sameObject(e, &element) || sameObject(e, other);
  });
  around.erase(gone.begin(), gone.end());
  return around;
}

/// Each parent once, in the order of their first appearance.
CSkeletonSelectableList joinParents(const CSkeletonElement& a, const CSkeletonElement& b) {
  CSkeletonSelectableList parents = a.getParents();
  for (CSkeletonSelectable* parent : b.getParents()) {
    if (std::ranges::none_of(parents, [&](const auto* p) { return sameObject(p, parent); })) {
      parents.push_back(parent);
    }
  }
  return parents;
}

/// Builds the candidates of one element, in order.
class Repairs {
public:
  Repairs(CSkeleton& skeleton, CSkeletonElement& element, const RemoveBadTetrahedra::Angles& angles)
      : skeleton_(skeleton), element_(element), angles_(angles) {}

  // The candidates are moved out of the member, so a Repairs object serves for one call. The order
  // of the four steps is the order of the candidates in the result.
  CandidateChanges build() {
    mergeShortEdges();
    splitAtLargeCorners();
    removeFlat();
    flattenFlatOnBoundary();
    return std::move(changes_);
  }

private:
  std::unique_ptr<ProvisionalChanges> newChange(const char* name) {
    return std::make_unique<ProvisionalChanges>(skeleton_, name);
  }

  // A small corner: the edge opposite is short, and its ends merge.
  void mergeShortEdges() {
    std::set<std::pair<uidtype, uidtype>> seen;
    std::vector<std::pair<CSkeletonNode*, CSkeletonNode*>> pairs;
    for (const auto& [f, c] : angles_.acuteCorners) {
      const NodeArray<3> face = element_.getFaceNodes(f);
      // The edge opposite corner c joins the other two corners of the face: c = 2 gives corners 0
      // and 1.
      CSkeletonNode* a = face[(c + 1) % 3];
      CSkeletonNode* b = face[(c + 2) % 3];
      // An edge belongs to two faces of the element and can be found from both. With the lower uid
      // first, (7, 3) and (3, 7) become the same pair, and `seen` lets it through once.
      if (a->getUid() > b->getUid()) std::swap(a, b);
      if (seen.emplace(a->getUid(), b->getUid()).second) pairs.emplace_back(a, b);
    }
    std::ranges::sort(pairs, {}, [](const auto& pair) {
      return std::pair(pair.first->getUid(), pair.second->getUid());
    });
    for (const auto& [p, q] : pairs) {
      // Both directions are tried, since they differ in which node moves and which keeps its
      // place. A direction that mergeNode() refuses gives null and adds no candidate.
      if (auto merge = mergeNode(skeleton_, *p, *q)) changes_.push_back(std::move(merge));
      if (auto merge = mergeNode(skeleton_, *q, *p)) changes_.push_back(std::move(merge));
    }
  }

  // A large face corner or solid angle: the node lies close to the opposite face.
  void splitAtLargeCorners() {
    std::set<int> corners(angles_.obtuseSolidCorners.begin(), angles_.obtuseSolidCorners.end());
    // A face corner is numbered within its face, so the table turns it into the element's own node
    // number. The set then merges it with the solid corners: a node that is large in both ways is
    // handled once.
    for (const auto& [f, c] : angles_.obtuseCorners) corners.insert(tet::faces[f][c]);
    for (const int n : corners) {
      CSkeletonFace& face = getElementFace(skeleton_, element_, tet::oppFace[n]);
      if (CSkeletonElement* sister = face.get_other_element(element_)) {
        splitWithSister(n, face, *sister);
      } else {
        splitOnOutside(n, face);
      }
    }
  }

  /// The three elements that replace the element and its sister when the node and the sister's
  /// far node are joined.
  void insertFlipped(ProvisionalChanges& change, int n, CSkeletonNode& far,
                     const CSkeletonSelectableList& parents, const char* name) {
    // Each face at node n holds n and two corners of the shared face. With the far node these make
    // three elements around the new edge from n to the far node, in place of two. The corner order
    // c, b, a matters, since swapping two corners of a tetrahedron reverses the sign of its
    // volume.
    for (const int g : tet::nodeFaces[n]) {
      const auto [a, b, c] = tet::faces[g];
      const CSkeletonElement::Nodes nodes{&element_.node(c), &element_.node(b), &element_.node(a),
                                          &far};
      change.insertElement(std::make_unique<CSkeletonElement>(nodes, parents, name));
    }
  }

  void splitWithSister(int n, CSkeletonFace& face, CSkeletonElement& sister) {
    CSkeletonNode& node = element_.node(n);
    CSkeletonNode* far = nullptr;
    for (CSkeletonNode* candidate : sister.getNodes()) {
      if (std::ranges::none_of(face.getNodes(),
                               [&](const auto* m) { return sameObject(m, candidate); })) {
        far = candidate;
        break;
      }
    }
    // `far` is the sister's one corner off the shared face. Without it there is nothing to join
    // the node to, so no candidate is made.
    if (far == nullptr) return;
    const CSkeletonSelectableList parents = joinParents(element_, sister);
    const FacePoints points = getCentroidAndMidpoints(face);

    // Always offered, since it moves no node.
    auto flip = newChange("tetTetSplit1");
    flip->removeElement(element_);
    flip->removeElement(sister);
    insertFlipped(*flip, n, *far, parents, "tetTetSplit1");
    changes_.push_back(std::move(flip));

    for (int k = 0; k < 3; ++k) {
      CSkeletonSegment& segment = getFaceSegment(skeleton_, face, k);
      CSkeletonFace* face2 = skeleton_.findExistingFace(segment.node(0), segment.node(1), node);
      // The second sister lies across the face made of this segment and the node. Once the node
      // sits on the segment, that face shrinks to a line, and the second sister has no volume
      // left, just like the element itself.
      CSkeletonElement* sister2 = face2 != nullptr ? face2->get_other_element(element_) : nullptr;
      if (!node.canMoveTo(points.mid[k])) continue;
      auto change = newChange("tetTetSplit2");
      change->moveNode(node, points.mid[k], mobilityOnto(node, segment));
      change->removeElement(element_);
      if (sister2 != nullptr) change->removeElement(*sister2);
      bool whole = true;
      // What remains around the segment, the first sister among it, does not hold the node,
      // because an element with both would contain face2. Each is therefore cut in two at the
      // node's new place. If one cut fails, the whole candidate is dropped.
      for (CSkeletonElement* e : othersAround(segment, element_, sister2)) {
        whole = splitTetrahedronInHalf(*e, segment, node, *change, nullCallback, "tetTetSplit2");
        if (!whole) break;
      }
      if (whole) changes_.push_back(std::move(change));
    }

    // At the centroid the element is flat and the node divides the sister into three. These have
    // the same corners as in the flip, so insertFlipped() serves here too.
    if (node.canMoveTo(points.centroid)) {
      auto change = newChange("tetTetSplit2a");
      change->moveNode(node, points.centroid, mobilityOnto(node, face));
      change->removeElement(element_);
      change->removeElement(sister);
      insertFlipped(*change, n, *far, parents, "tetTetSplit2a");
      changes_.push_back(std::move(change));
    }
  }

  void splitOnOutside(int n, CSkeletonFace& face) {
    CSkeletonNode& node = element_.node(n);
    const FacePoints points = getCentroidAndMidpoints(face);
    const std::array<CSkeletonFace*, 4> faces = getElementFaces(skeleton_, element_);

    if (node.canMoveTo(points.centroid)) {
      auto change = newChange("tetNoneSplit");
      change->moveNode(node, points.centroid, mobilityOnto(node, face));
      change->removeElement(element_);
      // The flattened element's other three faces now cover the place of the outer face, so each
      // is recorded as a replacement for it in the groups and boundaries.
      for (CSkeletonFace* other : faces) {
        if (!sameObject(other, &face)) change->substituteFace(face, *other);
      }
      changes_.push_back(std::move(change));
    }

    for (int k = 0; k < 3; ++k) {
      if (!node.canMoveTo(points.mid[k])) continue;
      CSkeletonSegment& segment = getFaceSegment(skeleton_, face, k);
      auto change = newChange("tetNoneSplit2");
      change->moveNode(node, points.mid[k], mobilityOnto(node, segment));
      CSkeletonFace* face2 = skeleton_.findExistingFace(segment.node(0), segment.node(1), node);
      CSkeletonElement* sister2 = face2 != nullptr ? face2->get_other_element(element_) : nullptr;
      const ElementList around = othersAround(segment, element_, sister2);
      change->removeElement(element_);
      for (CSkeletonFace* other : faces) {
        // face2 collapses onto the segment and covers no area, so only the two remaining faces
        // stand in for the outer one. If face2 is null, nothing more is excluded.
        if (!sameObject(other, &face) && !sameObject(other, face2)) {
          change->substituteFace(face, *other);
        }
      }
      // With no other element around it, the segment loses its last users, the element and the
      // second sister. The two segments of face2 that meet at the node are its halves and take its
      // place.
      if (face2 != nullptr && around.empty()) {
        UidSet<CSkeletonSegment> segments;
        for (CSkeletonSegment* s : getFaceSegments(skeleton_, *face2)) {
          if (s->hasNode(node)) segments.insert(s);
        }
        for (CSkeletonSegment* s : segments) change->substituteSegment(segment, *s);
      }
      // The second sister collapses as well. If one of its faces other than face2 belongs to no
      // other element, the faces gathered in `inner` take over that face's groups and boundaries.
      if (sister2 != nullptr) {
        CSkeletonFace* outer = nullptr;
        UidSet<CSkeletonFace> inner;
        for (CSkeletonFace* f : getElementFaces(skeleton_, *sister2)) {
          if (sameObject(f, face2)) continue;
          if (f->nElements() == 1) {
            outer = f;
          } else {
            inner.insert(f);
          }
        }
        if (outer != nullptr) {
          for (CSkeletonFace* f : inner) change->substituteFace(*outer, *f);
        }
        change->removeElement(*sister2);
      }
      for (CSkeletonElement* e : around) {
        splitTetrahedronInHalf(*e, segment, node, *change, nullCallback, "tetNoneSplit2");
      }
      changes_.push_back(std::move(change));
    }
  }

  // Two large dihedral angles at opposite edges: a flat sliver, whose edges nearly cross. A new
  // node goes where they do.
  void removeFlat() {
    const std::vector<short>& edges = angles_.obtuseDihedralEdges;
    // Both conditions are needed: exactly two large dihedral angles, on edges that share no node.
    // Any other pattern is not this kind of sliver.
    if (edges.size() != 2 || edges[1] != tet::oppEdge[edges[0]]) return;
    CSkeletonSegment& s1 = getElementSegment(skeleton_, element_, edges[0]);
    CSkeletonSegment& s2 = getElementSegment(skeleton_, element_, edges[1]);
    const Coord3D c1 = s1.center(), c2 = s2.center();
    const bool outer1 = bool(onOuterFace(skeleton_, s1.getNodes()));
    const bool outer2 = bool(onOuterFace(skeleton_, s2.getNodes()));

    const RemoveFlatCallback on1(element_, s1), on2(element_, s2);
    const SplitTetCallback between;
    std::vector<std::pair<Coord3D, const SplitTetCallback*>> points;
    // An edge on a side of the box must keep the new node on that side, so its own middle is the
    // one choice. With both edges on sides no point is offered; with neither, there are three:
    // each middle and the point halfway between.
    if (outer1 && !outer2) points.emplace_back(c1, &on1);
    if (!outer1 && outer2) points.emplace_back(c2, &on2);
    if (!outer1 && !outer2) {
      points.emplace_back(c1, &on1);
      points.emplace_back(c2, &on2);
      points.emplace_back((c1 + c2) / 2, &between);
    }
    const ElementList around1 = s1.getElements(), around2 = s2.getElements();
    for (const auto& [point, splitCallback] : points) {
      const SplitTetCallback& callback = *splitCallback;
      // The node enters the skeleton at once, before the change is known to work. The change lists
      // it so that removeAddedNodes() can take it out, as happens below when a split fails.
      CSkeletonNode& node = skeleton_.addNode(point);
      auto change = std::make_unique<ProvisionalInsertion>(skeleton_, "removeFlat");
      change->addNode(node);
      change->removeElement(element_);
      const auto splitAll = [&](const ElementList& around, CSkeletonSegment& segment,
                                std::string_view name) {
        for (CSkeletonElement* e : around) {
          // The element is in both lists and is removed, not split. No other element can be in
          // both, since the four ends of the two edges are all the corners a tetrahedron has.
          if (sameObject(e, &element_)) continue;
          if (!splitTetrahedronInHalf(*e, segment, node, *change, callback, name)) return false;
        }
        return true;
      };
      if (splitAll(around1, s1, "removeFlat1") && splitAll(around2, s2, "removeFlat2")) {
        changes_.push_back(std::move(change));
      } else {
        change->removeAddedNodes();
      }
    }
  }

  // A large dihedral angle next to a side of the box: the node opposite presses onto the side,
  // and the elements that become flat go.
  void flattenFlatOnBoundary() {
    if (angles_.obtuseDihedralEdges.empty()) return;
    int k = 0;
    OuterFaceID side = OUTERFACE_NONE;
    // The increment still runs after the face that sets `side`, so k ends one too high: a hit at
    // face 2 leaves k = 3, and the decrement below restores 2.
    for (; k < 4 && !side; ++k) side = onOuterFace(skeleton_, element_.getFaceNodes(k));
    if (!side) return;
    --k;
    CSkeletonNode& node = element_.node(tet::oppNode[k]);
    Coord3D target = node.position();
    // Only the coordinate across the side changes, which projects the node straight onto it: with
    // a side at z = 0, (3, 4, 0.5) goes to (3, 4, 0). The target must also fall within the
    // element's face there.
    target[side.axis] = element_.getFaceNodes(k)[0]->position()[side.axis];
    if (!node.canMoveTo(target) || !getElementFace(skeleton_, element_, k).contains(target)) return;

    Mobility free{true, true, true};
    // Fixed across the side, the node cannot leave it again in later moves.
    free[side.axis] = false;
    auto change = newChange("flattenFlatOnBoundary");
    change->moveNode(node, target, free);

    std::vector<CSkeletonElement*> flat;
    {
      // Which elements become flat shows only while the node stands on the side. The guard puts it
      // back at the end of the block, also when a test throws.
      change->makeNodeMove();
      const ScopeExit back([&] { change->moveNodeBack(); });
      for (CSkeletonElement* e : node.elements()) {
        if (onOuterFace(skeleton_, side, e->getNodes())) flat.push_back(e);
      }
    }
    if (flat.empty()) return;

    UidSet<CSkeletonFace> onSide, others;
    for (CSkeletonElement* e : flat) {
      change->removeElement(*e);
      const auto segments = getElementSegments(skeleton_, *e);
      // A segment used by this flat element alone would be left without any element, so the
      // candidate is given up. The node is already back in place here.
      if (std::ranges::any_of(segments, [](const auto* s) { return s->nElements() == 1; })) return;
      // The faces are sorted with the node in its old place: `onSide` gets those that lie on the
      // side before the move and belong to one element.
      for (CSkeletonFace* f : getElementFaces(skeleton_, *e)) {
        (f->nElements() == 1 && onOuterFace(skeleton_, side, f->getNodes()) ? onSide : others)
            .insert(f);
      }
    }
    {
      // The node moves a second time because the faces in `others` reach the side only then. Those
      // that now share it with an old face become its replacements.
      change->makeNodeMove();
      const ScopeExit back([&] { change->moveNodeBack(); });
      for (CSkeletonFace* a : onSide) {
        for (CSkeletonFace* b : others) {
          if (onSameOuterFace(skeleton_, a->getNodes(), b->getNodes()))
            change->substituteFace(*a, *b);
        }
      }
    }
    changes_.push_back(std::move(change));
  }

  CSkeleton& skeleton_;
  CSkeletonElement& element_;
  // Its entries are numbers of the element's own faces, corners and edges, so they must have been
  // found for this same element.
  const RemoveBadTetrahedra::Angles& angles_;
  CandidateChanges changes_;
};

}  // namespace

CandidateChanges RemoveBadTetrahedra::fix(CSkeleton& skeleton, CSkeletonElement& element) const {
  return Repairs(skeleton, element, angles_).build();
}

}  // namespace zem
