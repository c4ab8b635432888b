// Carrying boundaries to the skeleton of another generation.
#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/skeleton/boundaries/boundarytable.h"
#include "engine/skeleton/cskeleton2.h"
#include "engine/skeleton/domainbox.h"

namespace zem {
namespace {

/// The way from a skeleton to the target. A skeleton may have several living children, so not every
/// relative of an object is the target's.
class Passage {
public:
  Passage(const CSkeleton& target, SkeletonMapDir direction)
      : target_(target), direction_(direction) {
    // The result is not used, so the call serves only to check the direction against the bound of
    // 2 before a lookup depends on it.
    checkedIndex(int{direction}, 2);
  }

  // Keeps the order of `objects`. One node stands for the whole object when it is tested against
  // the target, so a relative in another child of the same skeleton is dropped here.
  template <class T>
  std::vector<T*> inTarget(const CSkeletonSelectableList& objects) const {
    std::vector<T*> found;
    for (CSkeletonSelectable* object : objects) {
      // The cast is unchecked: the list must hold objects of kind T, as the relatives of a T do.
      T* const typed = static_cast<T*>(object);
      if (target_.hasNode(firstNode(*typed))) found.push_back(typed);
    }
    return found;
  }

  template <class T>
  std::vector<T*> relatives(const T& object) const {
    return inTarget<T>(object.getRelatives(direction_));
  }

  /// What an object of the target is related to on the side that the boundary comes from.
  const CSkeletonSelectableList& origins(const CSkeletonSelectable& object) const {
    // Unlike relatives(), this list is not filtered by skeleton.
    return object.getRelatives(otherMapDir(direction_));
  }

  /// As `sources`, the segment with those that share relatives with it; as `targets`, the
  /// relatives.
  SelectableMap groupOf(CSkeletonSegment& segment) const {
    // Going up, the map is taken from the first parent and its sides are swapped. If parent P maps
    // {P} to {a, b}, then a gets the sources {a, b} and the target {P}.
    if (direction_ == MAP_DOWN) return segment.map();
    // Without a parent the segment stands alone with no targets, which leaves the caller nothing
    // to map it to.
    if (segment.getParents().empty()) return {{&segment}, {}};
    const SelectableMap downward = segment.getParents().front()->map();
    return {downward.targets, downward.sources};
  }

private:
  // These overloads let inTarget() treat nodes and element parts alike.
  static const CSkeletonNode& firstNode(const CSkeletonNode& node) { return node; }
  static const CSkeletonNode& firstNode(const CSkeletonElementPart& part) { return part.node(0); }

  const CSkeleton& target_;
  SkeletonMapDir direction_;
};

// The match must be exact on all three axes: a node that moves along x alone does not match one
// that moves along x and y.
bool equallyMobile(const CSkeletonNode& a, const CSkeletonNode& b) {
  return std::ranges::all_of(std::views::iota(0, 3),
                             [&](int axis) { return a.movable(axis) == b.movable(axis); });
}

/// The relatives of one segment, as a chain that runs its way.
SegmentChain getOrientedSegs(const OrientedCSkeletonSegment& old, SegmentSpan relatives,
                             const Passage& passage) {
  // No value means that the relatives do not form a chain, which is an error here. An empty chain
  // means that there are none, and the segment is left out.
  std::optional<SegmentChain> chain = segSequence(relatives);
  if (!chain) throw ErrProgrammingError("Unable to get Oriented Segments");
  if (chain->empty()) return {};

  const std::vector<CSkeletonNode*> starts = passage.relatives(old.start());
  if (starts.empty())
    throw ErrProgrammingError(concat("Can't find related nodes for ", old.start()));
  const auto isStart = [&](const CSkeletonNode& node) {
    return std::ranges::count(starts, &node) > 0;
  };
  // The sequence may come out either way round. If the old segment runs A to B and the chain runs
  // from B's relative to A's, its last end is a counterpart of the start, so it is turned.
  if (isStart(chain->back().end())) {
    reverseChain(*chain);
  } else if (std::ranges::none_of(*chain, isStart, &OrientedCSkeletonSegment::start)) {
    throw ErrProgrammingError("Malformed segment sequence -- node counterpart not found.");
  }
  return *std::move(chain);
}

/// The same for segments that share their relatives, from `start` on. It is empty unless both ends
/// of the group have a counterpart of their own.
SegmentChain mapGroup(SegmentSpan group, CSkeletonNode& start, const Passage& passage) {
  // Starting at `start` keeps the direction of the old boundary. A group that is not one chain
  // from there gives nothing.
  const std::optional<SegmentChain> old = segSequence(group, &start);
  if (!old || old->empty()) return {};
  const auto first = passage.relatives(start), last = passage.relatives(old->back().end());
  // Equal lists mean that both ends have merged into one node, so no length is left to map.
  if (first.size() != 1 || last.size() != 1 || first == last) return {};

  std::vector<CSkeletonSegment*> relatives;
  for (const OrientedCSkeletonSegment& entry : *old) {
    for (CSkeletonSegment* relative : passage.relatives(entry.get_segment())) {
      // Segments of a group share relatives, so each relative is taken once. Two segments merged
      // into t give just {t}.
      if (std::ranges::count(relatives, relative) == 0) relatives.push_back(relative);
    }
  }
  // Relatives that form no chain give an empty result here, where getOrientedSegs() throws.
  return segSequence(relatives, first[0]).value_or(SegmentChain());
}

}  // namespace

CSkeletonPointBoundary& CSkeletonPointBoundary::map(CSkeleton& target, SkeletonMapDir direction,
                                                    bool exterior) const {
  const Passage passage(target, direction);
  const auto isMember = [this](const CSkeletonSelectable* node) { return nodes_.contains(node); };
  std::vector<CSkeletonNode*> mapped;
  for (CSkeletonNode* node : nodes_) {
    // A corner is a node on three outer faces of the box at once. Without `exterior` no node is
    // treated as one.
    const bool corner = exterior && outerFacesOf(target, {&node, 1}).count() == 3;
    for (CSkeletonNode* relative : passage.relatives(*node)) {
      if (exterior && !equallyMobile(*node, *relative)) continue;
      // Suppose member n and outsider m have merged into r. The origins of r include m, so r is
      // left out, unless n is a corner and r sits exactly at its position.
      if (corner ? relative->position() == node->position()
                 : std::ranges::all_of(passage.origins(*relative), isMember)) {
        // Two members merged into one relative push it twice; the set of nodes in the new boundary
        // absorbs that.
        mapped.push_back(relative);
      }
    }
  }
  // The target is touched only in this last step, so a throw further up leaves it as it was.
  return target.boundaries().makePointBoundary(get_name(), mapped, exterior);
}

CSkeletonEdgeBoundary& CSkeletonEdgeBoundary::map(CSkeleton& target, SkeletonMapDir direction,
                                                  bool exterior) const {
  // Checked before the mapping, so that a name in use is reported as such and not hidden by an
  // error from getOrientedSegs().
  target.boundaries().checkBoundaryNames(get_name());
  const Passage passage(target, direction);
  const std::vector<CSkeletonSegment*> segments = getUnorientedSegments();
  // Segments still to be mapped. A group is used up at its first entry: if s1 and s2 have merged
  // into t, the turn of s1 takes both and adds t, and s2 is then skipped.
  UidSet<CSkeletonSelectable> pending(segments.begin(), segments.end());

  SegmentChain mapped;
  for (const OrientedCSkeletonSegment& entry : chain_) {
    if (!pending.contains(&entry.get_segment())) continue;
    const auto [oldSide, newSide] = passage.groupOf(entry.get_segment());
    std::vector<CSkeletonSegment*> group;
    for (CSkeletonSelectable* segment : oldSide) {
      // Segments of the group that lie outside this boundary were never pending, so they stay out.
      if (pending.erase(segment) > 0) group.push_back(static_cast<CSkeletonSegment*>(segment));
    }
    // The size of the whole old side decides, not that of `group`: a segment that shares its
    // relatives with one outside the boundary still goes through mapGroup().
    const SegmentChain pieces =
        oldSide.size() == 1
            ? getOrientedSegs(entry, passage.inTarget<CSkeletonSegment>(newSide), passage)
            : mapGroup(group, entry.start(), passage);
    // Pieces are added in the order of the old chain, so the new one runs the same way.
    mapped.insert(mapped.end(), pieces.begin(), pieces.end());
  }
  return target.boundaries().makeEdgeBoundary3D(get_name(), mapped, exterior);
}

CSkeletonFaceBoundary& CSkeletonFaceBoundary::map(CSkeleton& target, SkeletonMapDir direction,
                                                  bool exterior) const {
  const Passage passage(target, direction);
  // A set, because several old faces may share a relative.
  UidSet<CSkeletonFace> related;
  // The new face that lines up best with an old one decides which way they all point.
  std::unique_ptr<OrientedCSkeletonFace> seed;
  // Below any absolute cosine, so the first relative becomes the seed even if it is perpendicular
  // to its old face.
  double bestAlignment = -1;
  for (const OrientedCSkeletonFace& old : getFaces()) {
    for (CSkeletonFace* face : passage.relatives(old.get_face())) {
      related.insert(face);
      const double cosine = dot(old.get_direction_vector(), face->normal());
      // The size of the cosine counts and its sign sets the direction: -0.9 beats 0.5 and gives a
      // seed that points against the face's own normal.
      if (std::abs(cosine) > bestAlignment) {
        bestAlignment = std::abs(cosine);
        seed = std::make_unique<OrientedCSkeletonFace>(*face, cosine > 0 ? 1 : -1);
      }
    }
  }
  const std::vector<CSkeletonFace*> faces(related.begin(), related.end());
  // If the faces cannot be oriented as one piece, the surface is null, and makeFaceBoundary() then
  // creates an empty boundary.
  return target.boundaries().makeFaceBoundary(
      get_name(), orientFaces(target, faces, std::move(seed)), exterior);
}

}  // namespace zem
