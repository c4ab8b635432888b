/*
 * Builds surfaces whose faces all point to the same side, and measures them. orientFaces() maps
 * segments to faces, starts from one oriented face and hands its segments to augmentSurface() as
 * the frontier. That crosses one segment at a time, turns the face beyond to agree, and replaces
 * the crossed segment by the new face's other sides. When the frontier runs out, the surface is
 * closed if no rim was met, and volume() depends on that flag.
 */
#include "engine/skeleton/orientedsurface.h"

#include <algorithm>

#include "engine/skeleton/adjacency.h"

namespace zem {
namespace {

/// Two faces point to the same side if they run along their segment in opposite senses.
bool agree(const OrientedCSkeletonFace& a, const OrientedCSkeletonFace& b,
           const CSkeletonSegment& shared) {
  return a.senseAlong(shared) == -b.senseAlong(shared);
}

}  // namespace

SegmentFaces findSegmentFaces(const CSkeletonBase& skeleton, FaceSpan faces) {
  SegmentFaces segmentFaces;
  for (CSkeletonFace* face : faces) {
    for (auto* segment : getFaceSegments(skeleton, *face)) segmentFaces[segment].push_back(face);
  }
  return segmentFaces;
}

void OrientedSurface::insert(std::unique_ptr<OrientedCSkeletonFace> face) {
  face->inSurface_ = true;
  // If the face is held already, try_emplace does not move from the argument, so the newcomer is
  // destroyed on return and the old direction stands.
  faces_.try_emplace(&face->get_face(), std::move(face));
}

void OrientedSurface::remove(const CSkeletonFace& face) {
  if (faces_.erase(&face) > 0) closed_ = false;
}

void OrientedSurface::clear() {
  faces_.clear();
  closed_ = false;
}

void OrientedSurface::reverse() {
  for (const auto& face : std::views::values(faces_)) face->reverse();
}

Coord3D OrientedSurface::normal() const {
  Coord3D sum;
  double totalArea = 0;
  for (const OrientedCSkeletonFace& face : faces()) {
    const double area = face.get_face().area();
    // Area 2 along z and area 1 along x give (1, 0, 2) / 3. The mean is thus not a unit vector in
    // general, and over a closed surface the terms cancel.
    sum += area * face.get_direction_vector();
    totalArea += area;
  }
  return totalArea == 0 ? sum : sum / totalArea;
}

double OrientedSurface::volume() const {
  if (!closed_) return 0;
  // The pyramids over the faces lose the fewest digits with their apex in the middle.
  Coord3D apex;
  for (const OrientedCSkeletonFace& face : faces()) apex += face.get_face().center();
  // A closed surface has at least one face, so this does not divide by zero.
  apex /= size();

  double sum = 0;
  for (const OrientedCSkeletonFace& oriented : faces()) {
    const CSkeletonFace& face = oriented.get_face();
    // Area times signed height is three times the pyramid's volume; any node of the face gives the
    // same height. In the tetrahedron with unit edges along the axes, the face at z = 0 adds 0.5 *
    // 0.25 = 0.125, and the four faces together give 1/6.
    sum += face.area() * dot(oriented.get_direction_vector(), face.node(0).position() - apex);
  }
  return sum / 3;
}

bool augmentSurface(const CSkeletonBase& skeleton, Frontier frontier,
                    const SegmentFaces& segmentFaces, OrientedSurface& surface) {
  if (frontier.empty() || surface.closed_) return false;
  bool metRim = false;
  while (!frontier.empty()) {
    // These are copies, because the erasure that follows destroys the entry.
    const auto [segment, reached] = *frontier.begin();
    frontier.erase(frontier.begin());
    const auto sharing = segmentFaces.find(segment);
    // A segment with a single face, or with more than two, is a rim that the surface does not
    // cross.
    if (sharing == segmentFaces.end() || sharing->second.size() != 2) {
      metRim = true;
      continue;
    }

    const auto& pair = sharing->second;
    OrientedCSkeletonFace next(*pair[pair[0] == &reached.get_face() ? 1 : 0], 1);
    if (!agree(reached, next, *segment)) next.reverse();
    surface.insert(next);

    for (CSkeletonSegment* side : getFaceSegments(skeleton, next.get_face())) {
      if (side == segment) continue;
      // A side that is already in the frontier now has two faces of the surface, so it is done
      // with, provided they agree. Round a tetrahedron the frontier goes from 3 segments to 4, 3
      // and 0.
      const auto [entry, isNew] = frontier.try_emplace(side, next);
      if (isNew) continue;
      if (!agree(entry->second, next, *side)) return false;
      frontier.erase(entry);
    }
  }
  surface.closed_ = !metRim;
  return true;
}

std::unique_ptr<OrientedSurface> orientFaces(const CSkeletonBase& skeleton, FaceSpan faces,
                                             std::unique_ptr<OrientedCSkeletonFace>&& start) {
  const SegmentFaces segmentFaces = findSegmentFaces(skeleton, faces);
  const auto branches = [](const auto& entry) { return entry.second.size() > 2; };
  // Tested before `start` is moved from, so that the caller keeps it in these cases.
  if (faces.empty() || std::ranges::any_of(segmentFaces, branches)) return nullptr;

  auto seed = start ? std::move(start) : std::make_unique<OrientedCSkeletonFace>(*faces[0], 1);
  if (std::ranges::find(faces, &seed->get_face()) == faces.end()) return nullptr;
  Frontier frontier;
  for (auto* segment : getFaceSegments(skeleton, seed->get_face()))
    frontier.emplace(segment, *seed);

  auto surface = std::make_unique<OrientedSurface>();
  surface->insert(std::move(seed));
  const bool orientable = augmentSurface(skeleton, std::move(frontier), segmentFaces, *surface);
  // Separate pieces or repeated faces leave the surface with fewer faces than were given.
  return orientable && surface->size() == std::ssize(faces) ? std::move(surface) : nullptr;
}

}  // namespace zem
