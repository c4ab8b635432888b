/*
 * Decides which segments of a skeleton get divided, by collecting marks in a hash map keyed by
 * node pair. A marking pass walks elements, faces or segments, filters them, and hands what is
 * left to mark(), the one place where marks are added. findUnmarkableSegments() has to run after
 * clearMarks() and before the pass, since mark() consults its set and marks already made are not
 * withdrawn. A pass clears nothing, so the marks of several passes add up until clearMarks().
 * Afterwards edgeMask(), signature() and divisions() read the marks back.
 */
#include "engine/modifiers/refine/refinementtargets.h"

#include <algorithm>
#include <limits>

#include "common/progress/progressscope.h"
#include "common/runtime/parallel.h"
#include "common/runtime/zemerror.h"

namespace zem {

std::ostream& operator<<(std::ostream& os, const EdgeSignature& signature) {
  os << '[';
  for (std::size_t i = 0; i < signature.size(); ++i) {
    os << (i ? " (" : "(") << signature[i].first << ',' << signature[i].second << ')';
  }
  return os << ']';
}

// Criteria

namespace {

// The plural for the error message of MinimumSize. Elements use this general case, so a further
// judged type needs its own specialisation, or the message would call it elements.
template <class Judged>
constexpr const char* judgedObjects = "elements";
template <>
constexpr const char* judgedObjects<CSkeletonFace> = "faces";
template <>
constexpr const char* judgedObjects<CSkeletonSegment> = "segments";

// Takes any units but "Voxel" and "Fractional" as physical ones, so isGood() has to turn unknown
// names away before it calls this.
template <class Judged>
double size(const Judged& object, std::string_view units, const CMicrostructure& ms) {
  // The branches are chosen at compile time because each calls methods that the other kinds of
  // object need not have.
  if constexpr (std::same_as<Judged, CSkeletonElement>) {
    if (units == "Voxel") return object.volumeInVoxelUnits(ms);
    if (units == "Fractional") return object.volumeInFractionalUnits(ms);
    return object.volume();
  } else if constexpr (std::same_as<Judged, CSkeletonFace>) {
    if (units == "Voxel") return object.areaInVoxelUnits(ms);
    if (units == "Fractional") return object.areaInFractionalUnits(ms);
    return object.area();
  } else {
    if (units == "Voxel") return object.lengthInVoxelUnits(ms);
    if (units == "Fractional") return object.lengthInFractionalUnits(ms);
    return object.length();
  }
}

}  // namespace

template <class Judged>
bool MinimumSize<Judged>::isGood(const CSkeletonBase& skeleton,
                                 const CSkeletonMultiNodeSelectable& object) const {
  // The cast comes before the look at the units, so an object of the wrong kind throws even under
  // units that are unknown.
  const auto* judged = dynamic_cast<const Judged*>(&object);
  if (!judged) {
    throw ErrUserError(concat("This refinement criterion judges ", judgedObjects<Judged>,
                              ", and cannot judge a ", object.classname()));
  }
  if (units != "Voxel" && units != "Physical" && units != "Fractional") return false;
  // Strict: with a threshold of 0.5, a size of exactly 0.5 is not good.
  return size(*judged, units, skeleton.getMicrostructure()) > threshold;
}

// The body of isGood() is in this source file, so other files can link only to the kinds
// instantiated here.
template class MinimumSize<CSkeletonElement>;
template class MinimumSize<CSkeletonFace>;
template class MinimumSize<CSkeletonSegment>;

// Segment choosers

const std::vector<CSkeletonSegment*>& SegmentChooser::getSegments(const CSkeletonBase& skeleton) {
  // The list is reused, so the reference returned by one call shows the new choice after the next
  // call. A caller that needs both has to copy the first.
  segments_.clear();
  choose(skeleton, segments_);
  return segments_;
}

void FromAllSegments::choose(const CSkeletonBase& skeleton,
                             std::vector<CSkeletonSegment*>& into) const {
  for (CSkeletonSegment* segment : skeleton.segments()) {
    if (segment->active(skeleton)) into.push_back(segment);
  }
}

void FromSelectedSegments::choose(const CSkeletonBase& skeleton,
                                  std::vector<CSkeletonSegment*>& into) const {
  for (CSkeletonSegment* segment : skeleton.segments()) {
    if (segment->active(skeleton) && segment->isSelected()) into.push_back(segment);
  }
}

void FromSelectedElements::choose(const CSkeletonBase& skeleton,
                                  std::vector<CSkeletonSegment*>& into) const {
  for (const CSkeletonElement* element : skeleton.elements()) {
    if (!element->isSelected()) continue;
    for (int edge = 0; edge < 6; ++edge) {
      const auto [a, b] = element->getSegmentNodes(edge);
      CSkeletonSegment* segment = skeleton.findExistingSegment(*a, *b);
      // An edge shared by two selected elements goes in twice. That does no harm to the marks, as
      // mark() ignores a segment that already has one.
      if (segment && segment->active(skeleton)) into.push_back(segment);
    }
  }
}

// Marks

void RefinementTargets::clearMarks() {
  // Both sets hold node uids of one skeleton, so they are dropped together. Unmarkable segments
  // found before this call are lost and have to be found again.
  marks_.clear();
  unmarkable_.clear();
}

void RefinementTargets::findUnmarkableSegments(const CSkeletonBase& skeleton) {
  // This order need not match the edge numbers of getSegmentNodes(), because the result is stored
  // by node pair and not by edge number.
  constexpr std::array<std::array<int, 2>, 6> pairs{
      {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}}};
  for (const CSkeletonElement* element : skeleton.elements()) {
    const tet::Corners corners = element->positions();
    for (const auto [i, j] : pairs) {
      const auto [length2, diameter2] = tet::edgeLengthAndDiameter2(corners, i, j);
      // Catches both extremes: opposite edges that nearly meet at their midpoints, and an edge
      // that has nearly collapsed. With an edge of length 1 and midpoints 1e-7 apart, 1e-14 is
      // less than 1e-12, so the edge is unmarkable. One such element is enough to bar the segment
      // for all its neighbours too.
      if (diameter2 < 1e-12 * length2 || length2 < 1e-12 * diameter2) {
        unmarkable_.insert(SegmentKey(element->node(i), element->node(j)));
      }
    }
  }
}

void RefinementTargets::mark(const CSkeletonNode& a, const CSkeletonNode& b, short divisions) {
  const SegmentKey key(a, b);
  // try_emplace leaves an existing entry alone: after mark(a, b, 1), mark(b, a, 2) finds the same
  // key and the segment keeps 1. An unmarkable segment is passed over without an error.
  if (!unmarkable_.contains(key)) marks_.try_emplace(key, divisions);
}

void RefinementTargets::markElement(const CSkeletonElement& element, short divisions) {
  for (int edge = 0; edge < 6; ++edge) {
    const auto [a, b] = element.getSegmentNodes(edge);
    mark(*a, *b, divisions);
  }
}

short RefinementTargets::divisions(const CSkeletonNode& a, const CSkeletonNode& b) const {
  const auto found = marks_.find(SegmentKey(a, b));
  // Uses find() and not operator[], which would add an entry for each segment asked about and so
  // turn it into a marked one.
  return found == marks_.end() ? 0 : found->second;
}

unsigned RefinementTargets::edgeMask(const CSkeletonElement& element) const {
  unsigned mask = 0;
  // With no marks at all, this saves the six lookups for each element.
  if (marks_.empty()) return mask;
  for (int edge = 0; edge < 6; ++edge) {
    const auto [a, b] = element.getSegmentNodes(edge);
    // Marks on edges 0 and 3 give 1 + 8 = 9. Neighbours that share a segment look up the same key,
    // so they agree on whether it is marked.
    if (marks_.contains(SegmentKey(*a, *b))) mask |= 1u << edge;
  }
  return mask;
}

EdgeSignature RefinementTargets::signature(const CSkeletonElement& element) const {
  EdgeSignature signature;
  for (short edge = 0; edge < 6; ++edge) {
    const auto [a, b] = element.getSegmentNodes(edge);
    // An edge with 0 divisions is left out, whereas edgeMask() goes by the presence of a mark
    // alone. The two agree as long as marks are made with a non-zero number.
    if (const short n = divisions(*a, *b)) signature.emplace_back(edge, n);
  }
  return signature;
}

// The marking passes

namespace {

constexpr auto nothing = [] {};

/// Marks, with `marker`, each object of `objects` that passes the criterion, is active and meets
/// `test`, tried in that order; calls `visited` after each object.
void markEach(const CSkeletonBase& skeleton, const RefinementCriterion* criterion,
              const auto& objects, const auto& test, const auto& marker, const auto& visited) {
  // Checked before the loop, so a null criterion throws even when there are no objects.
  if (!criterion) throw ErrProgrammingError("Refinement targets need a criterion");
  for (auto* object : objects) {
    // The object's own test comes last, so a costly one, such as homogeneity, runs only for
    // objects that passed the other two.
    if (criterion->isGood(skeleton, *object) && object->active(skeleton) && test(*object)) {
      marker(*object);
    }
    // Also called for objects that were not marked, so that a progress count reaches the full
    // number.
    visited();
  }
}

void markEach(const CSkeletonBase& skeleton, const RefinementCriterion* criterion,
              const auto& objects, const auto& test, const auto& marker) {
  markEach(skeleton, criterion, objects, test, marker, nothing);
}

/// Finds, on all cores, the homogeneity of the elements that markEach will test, for it to read.
void findHomogeneities(const CSkeletonBase& skeleton, const RefinementCriterion* criterion) {
  // No error here: markEach(), which runs next, throws for the null criterion.
  if (!criterion) return;
  skeleton.buildVSBs();
  const auto elements = skeleton.elements();
  parallelFor(elements.size(), 64, [&](std::size_t i) {
    const CSkeletonElement& element = *elements[i];
    // The same two conditions, in the same order, as in markEach(). If they drift apart,
    // homogeneities are computed for nothing here or one at a time there.
    if (criterion->isGood(skeleton, element) && element.active(skeleton)) {
      element.homogeneity(skeleton);
    }
  });
}

constexpr auto always = [](const auto&) { return true; };
constexpr auto selected = [](const CSkeletonSelectable& object) { return object.isSelected(); };
auto inGroup(const std::string& name) {
  // Holds the name by reference, so the test must not outlive the string. The callers pass their
  // own groupName and use the test within the same statement.
  return [&name](const CSkeletonSelectable& object) { return object.is_in_group(name); };
}

auto elementMarker(RefinementTargets& targets, short divisions) {
  return [&targets, divisions](const CSkeletonElement& e) { targets.markElement(e, divisions); };
}
auto segmentMarker(RefinementTargets& targets, short divisions) {
  return [&targets, divisions](const CSkeletonSegment& s) { targets.markSegment(s, divisions); };
}
auto faceMarker(RefinementTargets& targets, short divisions) {
  return [&targets, divisions](const CSkeletonFace& face) {
    // Goes round the face: nodes 0-1, 1-2 and, through the remainder, 2-0.
    for (int i = 0; i < 3; ++i) targets.mark(face.node(i), face.node((i + 1) % 3), divisions);
  };
}

}  // namespace

void CheckAllElements::createSegmentMarks(const CSkeletonBase& skeleton,
                                          const RefinementCriterion* criterion, short divisions) {
  ProgressScope progress("Marking all elements", skeleton.nelements(), "Marking all elements: {}");
  markEach(skeleton, criterion, skeleton.elements(), always, elementMarker(*this, divisions),
           [&progress] { progress.advance(); });
}

void CheckSelectedElements::createSegmentMarks(const CSkeletonBase& skeleton,
                                               const RefinementCriterion* criterion,
                                               short divisions) {
  markEach(skeleton, criterion, skeleton.elements(), selected, elementMarker(*this, divisions));
}

void CheckElementsInGroup::createSegmentMarks(const CSkeletonBase& skeleton,
                                              const RefinementCriterion* criterion,
                                              short divisions) {
  markEach(skeleton, criterion, skeleton.elements(), inGroup(groupName),
           elementMarker(*this, divisions));
}

void CheckSingleElement::createSegmentMarks(const CSkeletonBase& skeleton,
                                            const RefinementCriterion*, short divisions) {
  // Asks neither the criterion, which may thus be null, nor whether the element is active.
  // Unmarkable edges are still left out by mark().
  markElement(skeleton.getElement(elementIndex), divisions);
}

void CheckHomogeneity::createSegmentMarks(const CSkeletonBase& skeleton,
                                          const RefinementCriterion* criterion, short divisions) {
  // Has to come before markEach(), whose loop is serial and would otherwise do the costly work on
  // one core.
  findHomogeneities(skeleton, criterion);
  const auto inhomogeneous = [&](const CSkeletonElement& e) {
    // Strict: at a threshold of 0.9, an element of homogeneity 0.9 is not marked.
    return e.homogeneity(skeleton) < threshold;
  };
  markEach(skeleton, criterion, skeleton.elements(), inhomogeneous,
           elementMarker(*this, divisions));
}

CheckHeterogeneousEdges::CheckHeterogeneousEdges(double threshold, SegmentChooser* chooser)
    : threshold(threshold), chooser_(chooser) {
  // chooser_ has been set from the pointer by now, and holds nothing if that is null, so the throw
  // leaves nothing to free.
  if (!chooser) throw ErrProgrammingError("CheckHeterogeneousEdges needs a segment chooser");
}

void CheckHeterogeneousEdges::createSegmentMarks(const CSkeletonBase& skeleton,
                                                 const RefinementCriterion* criterion,
                                                 short divisions) {
  if (!criterion) throw ErrProgrammingError("Refinement targets need a criterion");
  for (const CSkeletonSegment* segment : chooser_->getSegments(skeleton)) {
    // Does not ask whether the segment is active, because the choosers here supply active ones
    // only. A new chooser has to keep to that.
    if (criterion->isGood(skeleton, *segment) && segment->homogeneity(skeleton) < threshold) {
      markSegment(*segment, divisions);
    }
  }
}

void CheckSelectedEdges::createSegmentMarks(const CSkeletonBase& skeleton,
                                            const RefinementCriterion* criterion, short divisions) {
  markEach(skeleton, criterion, skeleton.segments(), selected, segmentMarker(*this, divisions));
}

void CheckSegmentsInGroup::createSegmentMarks(const CSkeletonBase& skeleton,
                                              const RefinementCriterion* criterion,
                                              short divisions) {
  markEach(skeleton, criterion, skeleton.segments(), inGroup(groupName),
           segmentMarker(*this, divisions));
}

void CheckLongSegments::createSegmentMarks(const CSkeletonBase& skeleton,
                                           const RefinementCriterion* criterion, short divisions) {
  const auto markLong = [&](const CSkeletonElement& element) {
    std::array<double, 6> lengths;
    // Starts at the largest double, so that the first edge replaces it.
    double shortest = std::numeric_limits<double>::max();
    for (int edge = 0; edge < 6; ++edge) {
      const auto [a, b] = element.getSegmentNodes(edge);
      lengths[edge] = norm(a->position() - b->position());
      shortest = std::min(shortest, lengths[edge]);
    }
    for (int edge = 0; edge < 6; ++edge) {
      // A second loop, since the shortest edge is known only after all six are measured. With a
      // ratio of 1.4 and lengths 1, 1, 1, 1.2, 1.5 and 2, the limit is 1.4 and the last two are
      // marked. At a ratio of 1, an element with equal edges gets no mark.
      if (lengths[edge] > ratio * shortest) {
        const auto [a, b] = element.getSegmentNodes(edge);
        mark(*a, *b, divisions);
      }
    }
  };
  markEach(skeleton, criterion, skeleton.elements(), always, markLong);
}

void CheckSelectedFaces::createSegmentMarks(const CSkeletonBase& skeleton,
                                            const RefinementCriterion* criterion, short divisions) {
  markEach(skeleton, criterion, skeleton.faces(), selected, faceMarker(*this, divisions));
}

void CheckFacesInGroup::createSegmentMarks(const CSkeletonBase& skeleton,
                                           const RefinementCriterion* criterion, short divisions) {
  markEach(skeleton, criterion, skeleton.faces(), inGroup(groupName), faceMarker(*this, divisions));
}

}  // namespace zem
