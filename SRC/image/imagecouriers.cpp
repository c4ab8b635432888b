/*
 * Selects voxels by the colours of an image. Each constructor keeps a weak reference to the image
 * and a reference to its hold; mark() then gets the image back, checks its grid and leaves the
 * choice to the image or the burner.
 */
#include "image/imagecouriers.h"

namespace zem {

// The tolerance is cloned, so the caller's may go once this returns.
ColorSelection::ColorSelection(CMicrostructure& microstructure, const ZEMImage3D& image,
                               const CColor& color, const ColorDifference& tolerance)
    : MarkedVoxelCourier(microstructure, "ColorSelection"),
      image_(&image),
      imageHold_(image.ownHold()),
      color_(color),
      tolerance_(tolerance.clone()) {}

BoolArray ColorSelection::mark() const {
  const ZEMImage3D& image = image_.require("image");
  image.requireSameGrid(microstructure());
  return image.getColorPoints(color_, *tolerance_);
}

BurnSelection::BurnSelection(CMicrostructure& microstructure, const BasicBurner& burner,
                             const ZEMImage3D& image, const ICoord3D& start)
    : MarkedVoxelCourier(microstructure, "BurnSelection"),
      burner_(burner),
      image_(&image),
      imageHold_(image.ownHold()),
      start_(start) {}

BoolArray BurnSelection::mark() const {
  const ZEMImage3D& image = image_.require("image");
  image.requireSameGrid(microstructure());
  return burner_.burn(image, start_);
}

}  // namespace zem
