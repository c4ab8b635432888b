// Walks along a straight segment through a microstructure: by voxels, and by changes of category.
#pragma once

#include <array>

#include "common/voxels/cmicrostructure.h"

namespace zem {

/// Stands on each voxel that a segment passes, every one a face neighbour of the one before. The
/// walk goes up the segment's main axis, so it may start from either end.
///
/// An end on a voxel's face belongs to the voxel towards the other end. Where the segment goes
/// exactly through an edge or a corner, the walk goes round it by the voxels of higher index. A
/// point outside the box counts as in the nearest voxel.
class SegmentWalk {
public:
  /// The ends are physical points. One that is not finite is an ErrProgrammingError.
  SegmentWalk(const CMicrostructure& microstructure, const Coord3D& c0, const Coord3D& c1);

  /// Whether it runs from c1 to c0.
  bool reversed() const { return reversed_; }

  const ICoord3D& voxel() const { return voxel_; }
  /// Goes on to the next voxel. On the last one it stays, and returns false.
  bool step();

  /// The fraction of the segment that lies before this voxel.
  double fraction() const { return fraction_; }
  /// Where the segment enters this voxel, in voxel coordinates. Only after a step.
  Coord3D entryPoint() const;

private:
  /// The fraction at which the segment leaves this voxel's layer; infinite in its last layer.
  double exitFraction(int axis) const;

  Coord3D first_, last_;
  ICoord3D voxel_, lastVoxel_;
  bool reversed_ = false;
  std::array<int, 3> tieOrder_{};  // the axes, as they step when their faces are met at once
  double tieWidth_ = 0;            // fractions that differ by less are met at once
  Coord3D exits_;                  // exitFraction of each axis
  double fraction_ = 0;
  int entryAxis_ = 0;
};

/// Stops at each point of a SegmentWalk where the category changes. The microstructure must not
/// change meanwhile.
class TransitionPointIterator {
public:
  /// Stands on the first transition, or is done.
  TransitionPointIterator(const CMicrostructure& microstructure, const Coord3D& c0,
                          const Coord3D& c1);

  bool done() const { return done_; }
  TransitionPointIterator& operator++();

  /// The transition, in voxel coordinates.
  Coord3D operator*() const { return walk_.entryPoint(); }
  /// The fraction of the segment that has been walked; 1 when done.
  double fraction() const { return done_ ? 1 : walk_.fraction(); }
  /// The category of the piece that ends here; when done, of the last piece.
  int previousCategory() const { return previousCategory_; }

private:
  SegmentWalk walk_;
  const IdArray& categories_;
  int previousCategory_ = 0;
  bool done_ = false;
};

}  // namespace zem
