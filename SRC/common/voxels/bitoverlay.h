// A mark on some voxels of a grid, with the colour in which it is shown.
#pragma once

#include <span>

#include "common/values/ccolor.h"
#include "common/voxels/boolarray.h"

namespace zem {

/// Voxels outside the grid are never marked: they read as false, and changing them does nothing.
class BitmapOverlay {
public:
  /// White, with nothing marked.
  BitmapOverlay(const Coord3D& size, const ICoord3D& sizeInPixels)
      : size_(size), bits_(sizeInPixels) {}

  /// The physical size of the grid.
  const Coord3D& size() const { return size_; }
  ICoord3D sizeInPixels() const { return bits_.size(); }
  const BoolArray& bits() const { return bits_; }
  /// Also clears it.
  void resize(const Coord3D& size, const ICoord3D& sizeInPixels);
  /// Takes the other's marks and colour, but not its physical size.
  void copy(const BitmapOverlay& other);

  bool get(const ICoord3D& v) const { return bits_.contains(v) && bits_[v]; }
  void set(const ICoord3D& v) { put(v, true); }
  void reset(const ICoord3D& v) { put(v, false); }
  void toggle(const ICoord3D& v) { put(v, !get(v)); }
  void set(std::span<const ICoord3D> voxels);
  void reset(std::span<const ICoord3D> voxels);
  /// A voxel that is named twice is flipped twice.
  void toggle(std::span<const ICoord3D> voxels);
  void clear() { bits_.clear(false); }
  void invert() { bits_.invert(); }

  const CColor& color() const { return color_; }
  /// White against a colour without red, black against any other.
  CColor contrastColor() const { return color_.getRed() == 0 ? CColor(1, 1, 1) : CColor(); }
  /// The overlay stays opaque.
  void setColor(const CColor& color);

private:
  void put(const ICoord3D& v, bool value) {
    if (bits_.contains(v)) bits_[v] = value;
  }

  Coord3D size_;
  BoolArray bits_;
  CColor color_{1, 1, 1};
};

}  // namespace zem
