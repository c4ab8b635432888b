/*
 * Edits the boundaries and tells beforehand whether an edit would work. The try_ functions build
 * the list of members that would result and have it sequenced or oriented as a whole, without
 * changing the boundary. The edits work in place: an edge boundary grows from its two ends through
 * an adjacency map, and a face boundary grows across its rim. Removals do not repeat the test, so
 * the caller must run it first. Chain entries that are taken out move to a second list, which
 * keeps their addresses valid.
 */
#include "engine/skeleton/boundaries/cskeletonboundary.h"

#include <algorithm>
#include <iterator>

#include "common/runtime/scopeexit.h"
#include "engine/skeleton/adjacency.h"

namespace zem {
namespace {

// Takes the list by value, so the caller's stays as it is. Duplicates are kept.
template <class T>
std::vector<T*> with(std::vector<T*> objects, std::span<T* const> more) {
  objects.insert(objects.end(), more.begin(), more.end());
  return objects;
}

template <class T>
std::vector<T*> without(std::vector<T*> objects, std::span<T* const> unwanted) {
  const UidSet<T> dropped(unwanted.begin(), unwanted.end());
  std::erase_if(objects, [&](T* object) { return dropped.contains(object); });
  return objects;
}

// Direction counts: two segments that share a node but both start there do not join.
bool joins(const OrientedCSkeletonSegment& first, const OrientedCSkeletonSegment& second) {
  return &first.end() == &second.start();
}

/// Follows the segments from the node for as long as they last, and uses up the nodes it leaves.
SegmentChain growFrom(CSkeletonNode* node, AdjacencyMap& adjacency) {
  SegmentChain chain;
  // Looking up an unknown node creates an empty list, which ends the walk.
  while (!adjacency[node].empty()) {
    CSkeletonSegment* const segment = adjacency[node].front();
    // Erasing the node stops the walk when it comes back there, so a loop is followed once. The
    // segment pointer was copied before, as its list goes too.
    adjacency.erase(node);
    node = &chain.emplace_back(*segment, *node).end();
    auto& onward = adjacency[node];
    // Otherwise the walk would turn back. From node 1 with 1-2 and 2-3, it takes 1-2, strikes it
    // from the list of node 2, and finds 2-3 there.
    onward.erase(std::remove(onward.begin(), onward.end(), segment), onward.end());
  }
  return chain;
}

/// The segments that only one face of the surface has.
Frontier findRim(const CSkeletonBase& skeleton, const OrientedSurface& surface) {
  Frontier rim;
  for (const OrientedCSkeletonFace& face : surface.faces()) {
    for (CSkeletonSegment* segment : getFaceSegments(skeleton, face.get_face())) {
      // The first face enters the segment and the second strikes it out. Two triangles with a
      // common side leave four segments, and a closed surface leaves none.
      if (rim.erase(segment) == 0) rim.emplace(segment, face);
    }
  }
  return rim;
}

void requireOpenSheet(const SegmentFaces& segmentFaces) {
  bool open = false;
  for (const auto& faces : std::views::values(segmentFaces)) {
    if (faces.size() > 2) throw ErrUserError("Too many faces per segment!");
    open = open || faces.size() == 1;
  }
  // An empty set of faces has no open segment either, so it is refused here as well.
  if (!open) throw ErrUserError("Additional faces form a closed surface.");
}

}  // namespace

void CSkeletonPointBoundary::removeNodes(NodeSpan nodes) {
  for (CSkeletonNode* node : nodes) nodes_.erase(node);
}

// Edge boundaries

std::vector<CSkeletonSegment*> CSkeletonEdgeBoundary::getUnorientedSegments() const {
  std::vector<CSkeletonSegment*> segments;
  for (const OrientedCSkeletonSegment& entry : chain_) segments.push_back(&entry.get_segment());
  return segments;
}

std::vector<CSkeletonNode*> CSkeletonEdgeBoundary::getNodes() const {
  std::vector<CSkeletonNode*> nodes;
  for (const OrientedCSkeletonSegment& entry : chain_) nodes.push_back(&entry.start());
  // The chain 1-2-3 has the starts 1 and 2 and needs its last end, 3. In a loop that end is the
  // first start, already listed.
  if (!empty() && !joins(chain_.back(), chain_.front())) nodes.push_back(&chain_.back().end());
  return nodes;
}

bool CSkeletonEdgeBoundary::hasSegment(const CSkeletonSegment& segment) const {
  return std::ranges::any_of(chain_, [&](const auto& e) { return &e.get_segment() == &segment; });
}

double CSkeletonEdgeBoundary::length() const {
  double sum = 0;
  for (const OrientedCSkeletonSegment& entry : chain_) sum += entry.get_segment().length();
  return sum;
}

bool CSkeletonEdgeBoundary::try_appendSegs(SegmentSpan segments) const {
  // A null result means that the segments do not form one sequence.
  return sequenceSegments(with(getUnorientedSegments(), segments)) != nullptr;
}

bool CSkeletonEdgeBoundary::try_removeSegs(SegmentSpan segments) const {
  return sequenceSegments(without(getUnorientedSegments(), segments)) != nullptr;
}

void CSkeletonEdgeBoundary::appendSegs(SegmentSpan segments) {
  // With no ends to grow from, the segments must form a sequence by themselves; if they do not,
  // the boundary stays empty.
  if (empty()) {
    const auto sequence = sequenceSegments(segments);
    if (sequence) chain_.assign(sequence->begin(), sequence->end());
    return;
  }
  const std::vector<CSkeletonSegment*> present = getUnorientedSegments();
  // The present segments are taken out first, or the growth could run back along the chain.
  AdjacencyMap adjacency =
      findAdjacency(without({segments.begin(), segments.end()}, SegmentSpan(present)));
  // Both growths share the map, so a segment used at the front is not used again at the back.
  SegmentChain front = growFrom(&chain_.front().start(), adjacency);
  appendOrientedSegs(growFrom(&chain_.back().end(), adjacency));
  // The front was grown outwards. For the chain 3-4 with 1-2 and 2-3 added, it runs 3-2-1 and must
  // become 1-2-3 before it is put ahead.
  reverseChain(front);
  chain_.insert(chain_.begin(), front.begin(), front.end());
}

void CSkeletonEdgeBoundary::removeSegs(SegmentSpan segments) {
  const UidSet<CSkeletonSegment> dropped(segments.begin(), segments.end());
  for (auto entry = chain_.begin(); entry != chain_.end();) {
    // The iterator moves on first, because the splice takes the current entry into the other list.
    const auto current = entry++;
    if (dropped.contains(&current->get_segment())) removed_.splice(removed_.end(), chain_, current);
  }

  const auto beforeGap = std::ranges::adjacent_find(chain_, std::not_fn(joins));
  // A gap inside while the last entry joins the first means an opened loop. Removing b from the
  // loop a, b, c, d leaves a, c, d; moving c and d to the front gives the chain c, d, a.
  if (beforeGap != chain_.end() && joins(chain_.back(), chain_.front())) {
    chain_.splice(chain_.begin(), chain_, std::next(beforeGap), chain_.end());
  }
}

void CSkeletonEdgeBoundary::reverse() {
  chain_.reverse();
  // Turning the order alone would leave neighbours that no longer join.
  for (OrientedCSkeletonSegment& entry : chain_) entry.reverse();
}

// Face boundaries

std::vector<CSkeletonFace*> CSkeletonFaceBoundary::getUnorientedFaces() const {
  std::vector<CSkeletonFace*> faces;
  for (const OrientedCSkeletonFace& face : getFaces()) faces.push_back(&face.get_face());
  return faces;
}

double CSkeletonFaceBoundary::area() const {
  double sum = 0;
  for (const OrientedCSkeletonFace& face : getFaces()) sum += face.get_face().area();
  return sum;
}

bool CSkeletonFaceBoundary::try_appendFaces(const CSkeletonBase& skeleton, FaceSpan faces) const {
  return orientFaces(skeleton, with(getUnorientedFaces(), faces)) != nullptr;
}

bool CSkeletonFaceBoundary::try_removeFaces(const CSkeletonBase& skeleton, FaceSpan faces) const {
  return orientFaces(skeleton, without(getUnorientedFaces(), faces)) != nullptr;
}

void CSkeletonFaceBoundary::setSurface(std::unique_ptr<OrientedSurface> surface) {
  surface_ = std::move(surface);
  // The mark makes makeFaceBoundary() refuse this surface if it is offered again.
  surface_->inBoundary_ = true;
}

void CSkeletonFaceBoundary::appendFaces(const CSkeletonBase& skeleton, FaceSpan faces) {
  SegmentFaces segmentFaces = findSegmentFaces(skeleton, faces);
  // Tests the new faces among themselves, before the rim adds faces of the old surface to the
  // counts.
  requireOpenSheet(segmentFaces);
  Frontier rim = findRim(skeleton, *surface_);
  // An empty surface has no rim either and ends up here too.
  if (rim.empty()) throw ErrUserError("It's not possible to add faces to a closed boundary");
  // Lists the old face beside the new ones at each rim segment, which links the two surfaces
  // there.
  for (const auto& [segment, face] : rim) segmentFaces[segment].push_back(&face.get_face());

  std::vector<CSkeletonFace*> added(faces.begin(), faces.end());
  // Faces that the surface already had must survive a rollback, so they are sorted out before it
  // grows.
  std::erase_if(added, [this](const CSkeletonFace* face) { return hasFace(*face); });
  // Also runs if augmentSurface() itself throws, not just on the error below.
  ScopeExit rollBack([&] { removeFaces(added); });
  if (!augmentSurface(skeleton, std::move(rim), segmentFaces, *surface_)) {
    throw ErrUserError("The surface is not orientable.");
  }
  rollBack.dismiss();
}

void CSkeletonFaceBoundary::removeFaces(FaceSpan faces) {
  for (const CSkeletonFace* face : faces) surface_->remove(*face);
}

}  // namespace zem
