// The boundaries of a skeleton and its deputies, by name.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "engine/skeleton/boundaries/cskeletonboundary.h"

namespace zem {

template <class Boundary>
using BoundaryMap = std::map<std::string, std::unique_ptr<Boundary>>;

class BoundaryTable {
public:
  const BoundaryMap<CSkeletonPointBoundary>& getPointBoundaries() const { return points_; }
  const BoundaryMap<CSkeletonEdgeBoundary>& getEdgeBoundaries() const { return edges_; }
  const BoundaryMap<CSkeletonFaceBoundary>& getFaceBoundaries() const { return faces_; }

  // The boundary of that kind and name, as it is, or else a new and empty one.

  CSkeletonPointBoundary& getPointBoundary(const std::string& name, bool exterior);
  CSkeletonEdgeBoundary& getEdgeBoundary(const std::string& name, bool exterior);
  CSkeletonFaceBoundary& getFaceBoundary(const std::string& name, bool exterior);

  /// Throws ErrSetupError if a boundary of any kind has that name.
  void checkBoundaryNames(const std::string& name) const;

  // A new boundary, after that check. One that is refused leaves nothing behind.

  CSkeletonPointBoundary& makePointBoundary(const std::string& name, NodeSpan nodes,
                                            bool exterior = false);
  /// From segments in chain order. Only a single one needs `start`, which gives its direction.
  CSkeletonEdgeBoundary& makeEdgeBoundary(const std::string& name, SegmentSpan segments,
                                          const CSkeletonNode* start, bool exterior = false);
  CSkeletonEdgeBoundary& makeEdgeBoundary3D(const std::string& name,
                                            std::span<const OrientedCSkeletonSegment> chain,
                                            bool exterior = false);
  /// The surface may be null. If it is refused, it is left with the caller.
  CSkeletonFaceBoundary& makeFaceBoundary(const std::string& name,
                                          std::unique_ptr<OrientedSurface>&& surface,
                                          bool exterior = false);

  // These ignore a name that no boundary has.

  void removeBoundary(const std::string& name);
  /// Throws ErrSetupError if another boundary has the new name.
  void renameBoundary(const std::string& oldName, const std::string& newName);

  /// Takes the defunct objects out of every boundary.
  void dropDefunct();

private:
  BoundaryMap<CSkeletonPointBoundary> points_;
  BoundaryMap<CSkeletonEdgeBoundary> edges_;
  BoundaryMap<CSkeletonFaceBoundary> faces_;
};

}  // namespace zem
