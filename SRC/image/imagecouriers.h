// The couriers that choose voxels by the colours of an image. Starting one is an ErrUserError if
// the image's grid is not the microstructure's.
#pragma once

#include "common/voxels/markcouriers.h"
#include "image/burn.h"

namespace zem {

/// The voxels whose colour is within the tolerance of the given one. It copies those two.
class ColorSelection final : public MarkedVoxelCourier {
public:
  ColorSelection(CMicrostructure& microstructure, const ZEMImage3D& image, const CColor& color,
                 const ColorDifference& tolerance);

  /// The image's, shared.
  void readHolds(ReachedHolds& holds) const override { holds.push_back({imageHold_}); }

private:
  BoolArray mark() const override;

  WeakRef<const ZEMImage3D> image_;
  HoldRef imageHold_;  // which outlives the image
  CColor color_;
  std::unique_ptr<ColorDifference> tolerance_;
};

/// The voxels that a fire reaches. The burner must outlive the courier.
class BurnSelection final : public MarkedVoxelCourier {
public:
  BurnSelection(CMicrostructure& microstructure, const BasicBurner& burner, const ZEMImage3D& image,
                const ICoord3D& start);
  /// The image's, shared.
  void readHolds(ReachedHolds& holds) const override { holds.push_back({imageHold_}); }

private:
  BoolArray mark() const override;

  const Burner& burner_;
  WeakRef<const ZEMImage3D> image_;
  HoldRef imageHold_;  // which outlives the image
  ICoord3D start_;
};

}  // namespace zem
