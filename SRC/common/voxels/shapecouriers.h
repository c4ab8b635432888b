// The couriers that deliver the voxels of a box, a ball or an ellipsoid, given in physical units.
#pragma once

#include "common/voxels/pixelselectioncourier.h"
#include "common/voxels/voxelrange.h"

namespace zem {

/// Delivers the voxels of a block that are in the grid and interior to a shape, x fastest.
class ShapeSelection : public PixelSelectionCourier {
public:
  void start() override;
  ICoord3D currentPoint() const override { return *at_; }
  void next() override;

protected:
  /// The block is the box with opposite corners a and b, rounded to the nearest faces of voxels. If
  /// it is too thin for that on an axis it has one layer there, and if it is flat it has none.
  ShapeSelection(CMicrostructure& microstructure, const Coord3D& a, const Coord3D& b);

  /// Whether the voxel with this physical centre belongs to the shape.
  virtual bool interior(const Coord3D& center) const = 0;
  /// Writes name(lower, upper).
  void printBlock(std::ostream& os, const char* name) const;

private:
  /// Goes on from here to an interior voxel.
  void settle();

  Coord3D voxelSize_;
  ICRectangularPrism block_;
  VoxelRange candidates_{ICoord3D::origin};
  VoxelRange::Iterator at_;
};

class BoxSelection final : public ShapeSelection {
public:
  BoxSelection(CMicrostructure& microstructure, const CRectangularPrism& box)
      : ShapeSelection(microstructure, box.lowerleftback(), box.upperrightfront()) {}
  void print(std::ostream& os) const override { printBlock(os, "BoxSelection"); }

private:
  bool interior(const Coord3D&) const override { return true; }
};

/// A ball. Of the centres that lie exactly on its extreme points, the rounding of the block drops
/// the lower ones.
class CircleSelection final : public ShapeSelection {
public:
  CircleSelection(CMicrostructure& microstructure, const Coord3D& center, double radius);
  void print(std::ostream& os) const override;

private:
  bool interior(const Coord3D& p) const override { return norm2(p - center_) <= radius_ * radius_; }

  Coord3D center_;
  double radius_;
};

/// The ellipsoid that is inscribed in the box with opposite corners p and q.
class EllipseSelection final : public ShapeSelection {
public:
  EllipseSelection(CMicrostructure& microstructure, const Coord3D& p, const Coord3D& q);
  void print(std::ostream& os) const override { printBlock(os, "EllipseSelection"); }

private:
  bool interior(const Coord3D& p) const override;

  Coord3D center_;
  Coord3D inverseSquares_;  // of the semi-axes
};

}  // namespace zem
