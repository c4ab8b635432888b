#include "common/voxels/bitoverlay.h"

namespace zem {

void BitmapOverlay::resize(const Coord3D& size, const ICoord3D& sizeInPixels) {
  bits_.resize(sizeInPixels);
  size_ = size;
  clear();
}

void BitmapOverlay::copy(const BitmapOverlay& other) {
  bits_ = other.bits_.clone();
  setColor(other.color_);
}

void BitmapOverlay::set(std::span<const ICoord3D> voxels) {
  for (const ICoord3D& v : voxels) set(v);
}

void BitmapOverlay::reset(std::span<const ICoord3D> voxels) {
  for (const ICoord3D& v : voxels) reset(v);
}

void BitmapOverlay::toggle(std::span<const ICoord3D> voxels) {
  for (const ICoord3D& v : voxels) toggle(v);
}

void BitmapOverlay::setColor(const CColor& color) {
  color_ = CColor(color.getRed(), color.getGreen(), color.getBlue());
}

}  // namespace zem
