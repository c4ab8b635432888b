/*
 * Binds two couriers, ColorSelection and BurnSelection, whose constructors both take the
 * microstructure first and then what the selection needs.
 */
#include "SWIG3D/common/voxelconversions.h"
#include "image/imagecouriers.h"

namespace zem {

ZEM_MODULE(pixelselectioncourieri_mod, m) {
  using MS = CMicrostructure;
  courier<ColorSelection>(m).init<MS&, const ZEMImage3D&, const CColor&, const ColorDifference&>();
  courier<BurnSelection>(m).init<MS&, const BasicBurner&, const ZEMImage3D&, const ICoord3D&>();
}

}  // namespace zem
