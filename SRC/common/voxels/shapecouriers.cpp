/*
 * Selects the voxels whose centres lie in a shape spanned by two opposite corners. The constructor
 * rounds the corners to a block and clips that to the grid; start() and next() then rely on
 * settle() to move through these candidates until interior() accepts one or none is left.
 */
#include "common/voxels/shapecouriers.h"

#include <cmath>
#include <ostream>

#include "common/voxels/cmicrostructure.h"

namespace zem {
namespace {

/// The lattice point nearest to voxel coordinates of any magnitude.
ICoord3D nearestCorner(const Coord3D& q) {
  // The limits keep the rounded values within the range of int; fmax also turns a NaN into the
  // lower limit.
  constexpr double farthest = 1e9;
  return Coord3D::generate([&](int i) { return std::fmin(std::fmax(q[i], -farthest), farthest); })
      .roundComponents();
}

/// The voxels of the grid that are in the block, which is given at least one layer on each axis.
VoxelRange candidatesIn(const ICRectangularPrism& block, const ICoord3D& counts) {
  ICoord3D lower = block.lowerleftback(), upper = block.upperrightfront();
  for (int i = 0; i < 3; ++i) {
    // A flat block from 3 to 3 becomes 3 to 4. In a grid of 10, one from 12 to 15 becomes 10 to
    // 10, which holds no voxel.
    upper[i] = std::clamp(std::max(upper[i], lower[i] + 1), 0, counts[i]);
    lower[i] = std::clamp(lower[i], 0, counts[i]);
  }
  return VoxelRange({lower, upper});
}

Coord3D diagonal(double side) { return {side, side, side}; }

}  // namespace

ShapeSelection::ShapeSelection(CMicrostructure& microstructure, const Coord3D& a, const Coord3D& b)
    : PixelSelectionCourier(&microstructure), voxelSize_(microstructure.sizeOfPixels()) {
  const Coord3D p = microstructure.physical2Pixel(a), q = microstructure.physical2Pixel(b);
  block_ = {nearestCorner(p), nearestCorner(q)};
  candidates_ = candidatesIn(block_, microstructure.sizeInPixels());
  // A side that is zero or NaN fails this test, so a flat shape selects nothing and its interior()
  // is not asked.
  if (!std::ranges::all_of(p - q, [](double side) { return std::abs(side) > 0; })) setDone();
}

void ShapeSelection::start() {
  if (done()) return;
  at_ = candidates_.begin();
  settle();
}

void ShapeSelection::next() {
  // Leaves the current voxel first, since settle() would otherwise accept it again.
  ++at_;
  settle();
}

void ShapeSelection::settle() {
  at_ = std::ranges::find_if(at_, candidates_.end(), [this](const ICoord3D& v) {
    return interior(componentProduct(Coord3D(v) + diagonal(0.5), voxelSize_));
  });
  if (at_ == candidates_.end()) setDone();
}

void ShapeSelection::printBlock(std::ostream& os, const char* name) const {
  os << name << '(' << block_.lowerleftback() << ", " << block_.upperrightfront() << ')';
}

CircleSelection::CircleSelection(CMicrostructure& microstructure, const Coord3D& center,
                                 double radius)
    : ShapeSelection(microstructure, center - diagonal(radius), center + diagonal(radius)),
      center_(center),
      radius_(radius) {
  // A negative radius merely swaps the corners and passes the base class's test, so it has to be
  // ruled out here.
  if (radius < 0) setDone();
}

void CircleSelection::print(std::ostream& os) const {
  os << "CircleSelection(" << center_ << ", " << std::abs(radius_) << ')';
}

EllipseSelection::EllipseSelection(CMicrostructure& microstructure, const Coord3D& p,
                                   const Coord3D& q)
    : ShapeSelection(microstructure, p, q),
      center_((p + q) * 0.5),
      inverseSquares_(componentQuotient(diagonal(4), componentProduct(p - q, p - q))) {}

bool EllipseSelection::interior(const Coord3D& p) const {
  // On an axis with side 6 the factor is 4 / 36 = 1/9, so a centre 3 away from the middle along it
  // gives exactly 1 and still belongs.
  return dot(componentProduct(p - center_, p - center_), inverseSquares_) <= 1;
}

}  // namespace zem
