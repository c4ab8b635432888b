// Faces that are joined edge to edge and all point to the same side.
#pragma once

#include <map>
#include <memory>
#include <ranges>
#include <span>

#include "engine/skeleton/cskeletonface.h"

namespace zem {

using FaceSpan = std::span<CSkeletonFace* const>;

template <class Value>
using SegmentMap = std::map<CSkeletonSegment*, Value, CSkeletonSelectableLTUid>;

/// The faces at each of their segments, in the order they were given.
using SegmentFaces = SegmentMap<boost::container::small_vector<CSkeletonFace*, 2>>;
SegmentFaces findSegmentFaces(const CSkeletonBase& skeleton, FaceSpan faces);

/// Segments at the rim of a surface, each with the surface's face there.
using Frontier = SegmentMap<OrientedCSkeletonFace>;

/// Holds each face at most once. An oriented face keeps its address for as long as it is held.
class OrientedSurface : public WeakTarget {
public:
  /// A call from Python takes the hold of its faces' microstructure, which its pointer string
  /// carries from the call that made it, as theirs do, and is refused once they are gone.
  static constexpr bool heldThroughOwner = true;
  static constexpr unsigned holdParts = Hold::skeletons;

  /// In uid order.
  auto faces() const {
    return faces_ |
           std::views::transform([](const auto& entry) -> const auto& { return *entry.second; });
  }
  int size() const { return static_cast<int>(faces_.size()); }
  bool contains(const CSkeletonFace& face) const { return faces_.contains(&face); }
  /// Whether augmentSurface() left it without a rim, and no face has been removed since.
  bool closed() const { return closed_; }
  /// Whether a face boundary has taken it over.
  bool inBoundary() const { return inBoundary_; }
  /// What a new one that Python is handed depends on: a face of the skeleton that holds them all.
  const CSkeletonFace* owner() const { return faces_.empty() ? nullptr : faces_.begin()->first; }

  /// Nothing changes if the face is there already, with either direction.
  void insert(std::unique_ptr<OrientedCSkeletonFace> face);
  void insert(const OrientedCSkeletonFace& face) {
    insert(std::make_unique<OrientedCSkeletonFace>(face));
  }
  void remove(const CSkeletonFace& face);
  void clear();
  void reverse();

  /// The mean of the faces' direction vectors, weighted by area; zero without any area.
  Coord3D normal() const;
  /// What it encloses, negative if the faces point inwards; 0 unless it is closed.
  double volume() const;

private:
  friend class CSkeletonFaceBoundary;
  friend bool augmentSurface(const CSkeletonBase&, Frontier, const SegmentFaces&, OrientedSurface&);

  std::map<const CSkeletonFace*, std::unique_ptr<OrientedCSkeletonFace>, CSkeletonSelectableLTUid>
      faces_;
  bool closed_ = false;
  bool inBoundary_ = false;
};

/// Grows the surface across each segment of the frontier that has two faces in `segmentFaces`, the
/// surface's own and another, and on from there. Returns false if the surface is closed or the
/// frontier empty; also if the faces cannot all agree, and then some of them have been added.
bool augmentSurface(const CSkeletonBase& skeleton, Frontier frontier,
                    const SegmentFaces& segmentFaces, OrientedSurface& surface);

/// The faces, oriented like `start`, which is one of them, or else along the first one's normal.
/// Null unless they are all different, and one orientable piece with at most two at a segment.
///
/// `start` becomes a face of the surface, and goes with it. It is left with the caller only if
/// there are no faces, or more than two at a segment.
std::unique_ptr<OrientedSurface> orientFaces(const CSkeletonBase& skeleton, FaceSpan faces,
                                             std::unique_ptr<OrientedCSkeletonFace>&& start = {});

}  // namespace zem
