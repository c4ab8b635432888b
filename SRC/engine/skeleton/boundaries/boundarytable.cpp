/*
 * Keeps the boundaries in one map for each kind and finds, creates, renames and removes them
 * there. The get functions look only in the map of their own kind and create what they do not
 * find. The make functions first check the name against all three maps, then obtain the new
 * boundary through a get function and fill it. Removing and renaming try points, edges and faces
 * in that order and stop at the first map that has the name.
 */
#include "engine/skeleton/boundaries/boundarytable.h"

#include <algorithm>
#include <iterator>

#include "common/runtime/zemerror.h"

namespace zem {
namespace {

// `exterior` matters only on creation, since it selects the class of the object. A boundary that
// exists is returned whatever the flag says.
template <class Boundary>
Boundary& getOrCreate(BoundaryMap<Boundary>& boundaries, const std::string& name, bool exterior) {
  if (const auto found = boundaries.find(name); found != boundaries.end()) return *found->second;
  std::unique_ptr<Boundary> boundary =
      exterior ? std::make_unique<Exterior<Boundary>>(name) : std::make_unique<Boundary>(name);
  // The object is built before the map gets an entry, so a failing constructor leaves no null
  // pointer there. The reference stays valid while other entries come and go.
  return *(boundaries[name] = std::move(boundary));
}

/// Each segment but the last ends on the one after it, and the last starts on the one before.
SegmentChain orientInOrder(SegmentSpan segments, const CSkeletonNode* start) {
  // A single segment has no neighbour to take a direction from.
  if (segments.size() == 1) {
    if (!start) throw ErrProgrammingError("Singleton segment boundaries require a starting node!");
    return {OrientedCSkeletonSegment(*segments[0], *start)};
  }
  SegmentChain chain;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const CSkeletonNode& node0 = segments[i]->node(0);
    // For the segments (1,2), (3,2), (3,4): node 1 is not on the second, so the first runs
    // forward; node 3 is on the third, so the second runs backward, 2 to 3; node 3 is on the
    // second, so the last runs forward.
    const bool forward = i + 1 < segments.size() ? !segments[i + 1]->hasNode(node0)
                                                 : segments[i - 1]->hasNode(node0);
    chain.emplace_back(*segments[i], forward ? 1 : -1);
  }
  return chain;
}

// Collects into a new vector, because dropDefunct() passes in the node set itself, which must not
// change while it is being walked.
template <std::ranges::range Objects>
auto defunctAmong(const Objects& objects) {
  std::vector<std::ranges::range_value_t<Objects>> defunct;
  std::ranges::copy_if(objects, std::back_inserter(defunct), &CSkeletonSelectable::isDefunct);
  return defunct;
}

}  // namespace

CSkeletonPointBoundary& BoundaryTable::getPointBoundary(const std::string& name, bool exterior) {
  return getOrCreate(points_, name, exterior);
}

CSkeletonEdgeBoundary& BoundaryTable::getEdgeBoundary(const std::string& name, bool exterior) {
  return getOrCreate(edges_, name, exterior);
}

CSkeletonFaceBoundary& BoundaryTable::getFaceBoundary(const std::string& name, bool exterior) {
  return getOrCreate(faces_, name, exterior);
}

void BoundaryTable::checkBoundaryNames(const std::string& name) const {
  if (points_.contains(name) || edges_.contains(name) || faces_.contains(name)) {
    throw ErrSetupError(concat("Boundary ", name, " already exists."));
  }
}

CSkeletonPointBoundary& BoundaryTable::makePointBoundary(const std::string& name, NodeSpan nodes,
                                                         bool exterior) {
  // Without this check, the get function would return an existing boundary and the nodes would be
  // added to it.
  checkBoundaryNames(name);
  CSkeletonPointBoundary& boundary = getPointBoundary(name, exterior);
  boundary.appendNodes(nodes);
  return boundary;
}

CSkeletonEdgeBoundary& BoundaryTable::makeEdgeBoundary(const std::string& name,
                                                       SegmentSpan segments,
                                                       const CSkeletonNode* start, bool exterior) {
  checkBoundaryNames(name);
  // Orienting comes before creation, so a missing start node throws while the table is still
  // unchanged.
  return makeEdgeBoundary3D(name, orientInOrder(segments, start), exterior);
}

CSkeletonEdgeBoundary& BoundaryTable::makeEdgeBoundary3D(
    const std::string& name, std::span<const OrientedCSkeletonSegment> chain, bool exterior) {
  checkBoundaryNames(name);
  CSkeletonEdgeBoundary& boundary = getEdgeBoundary(name, exterior);
  boundary.appendOrientedSegs(chain);
  return boundary;
}

CSkeletonFaceBoundary& BoundaryTable::makeFaceBoundary(const std::string& name,
                                                       std::unique_ptr<OrientedSurface>&& surface,
                                                       bool exterior) {
  checkBoundaryNames(name);
  // setSurface() sets this mark, so one surface cannot serve two boundaries.
  if (surface && surface->inBoundary()) {
    throw ErrProgrammingError("The surface already belongs to a boundary");
  }
  CSkeletonFaceBoundary& boundary = getFaceBoundary(name, exterior);
  // The surface is moved only here, after the checks. Given null, the boundary keeps the empty
  // surface that it was built with.
  if (surface) boundary.setSurface(std::move(surface));
  return boundary;
}

// This destroys the boundary, so references to it end here.
void BoundaryTable::removeBoundary(const std::string& name) {
  if (points_.erase(name) == 0 && edges_.erase(name) == 0) faces_.erase(name);
}

void BoundaryTable::renameBoundary(const std::string& oldName, const std::string& newName) {
  // Otherwise the check below would find the boundary itself and throw.
  if (oldName == newName) return;
  const auto renameIn = [&](auto& boundaries) {
    if (!boundaries.contains(oldName)) return false;
    // Comes after the lookup, so an unknown old name is ignored even if the new one is taken, and
    // before the extraction, so a throw leaves the entry in place.
    checkBoundaryNames(newName);
    auto entry = boundaries.extract(oldName);
    // A key can change only while its entry is out of the map. The boundary's own name is set
    // along with it, and the object keeps its address.
    entry.key() = entry.mapped()->name_ = newName;
    boundaries.insert(std::move(entry));
    return true;
  };
  if (!renameIn(points_) && !renameIn(edges_)) renameIn(faces_);
}

void BoundaryTable::dropDefunct() {
  for (const auto& [name, b] : points_) b->removeNodes(defunctAmong(b->getNodes()));
  for (const auto& [name, b] : edges_) b->removeSegs(defunctAmong(b->getUnorientedSegments()));
  for (const auto& [name, b] : faces_) b->removeFaces(defunctAmong(b->getUnorientedFaces()));
}

}  // namespace zem
