/*
 * Gives couriers a weakly held microstructure that turns points into voxels, and streams a courier
 * by way of its own virtual print.
 */
#include "common/voxels/pixelselectioncourier.h"

#include "common/voxels/cmicrostructure.h"

namespace zem {

PixelSelectionCourier::PixelSelectionCourier(CMicrostructure* microstructure)
    : microstructure_(microstructure) {}

ICoord3D PixelSelectionCourier::pixelFromPoint(const Coord3D& p) const {
  return microstructure().pixelFromPoint(p);
}

std::ostream& operator<<(std::ostream& os, const PixelSelectionCourier& courier) {
  courier.print(os);
  return os;
}

}  // namespace zem
