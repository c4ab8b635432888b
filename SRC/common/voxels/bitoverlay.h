// A mark on some voxels of a grid, with the colour in which it is shown.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/values/ccolor.h"
#include "common/voxels/voxelrange.h"

namespace zem {

/// Voxels outside the grid are never marked: they read as false, and changing them does nothing.
/// The marks take one bit a voxel, x fastest, then y, then z.
class BitmapOverlay {
public:
  /// White, with nothing marked. Throws what voxelCount throws.
  BitmapOverlay(const Coord3D& size, const ICoord3D& sizeInPixels);

  /// The physical size of the grid.
  const Coord3D& size() const { return size_; }
  ICoord3D sizeInPixels() const { return voxels_.box().extent(); }
  /// Those of the grid.
  const VoxelRange& voxels() const { return voxels_; }
  /// Also clears it.
  void resize(const Coord3D& size, const ICoord3D& sizeInPixels);
  /// Takes the other's marks and colour, but not its physical size.
  void copy(const BitmapOverlay& other);

  bool get(const ICoord3D& v) const { return voxels_.contains(v) && (word(v) & bit(v)); }
  void set(const ICoord3D& v) {
    if (voxels_.contains(v)) word(v) |= bit(v);
  }
  void reset(const ICoord3D& v) {
    if (voxels_.contains(v)) word(v) &= ~bit(v);
  }
  void toggle(const ICoord3D& v) {
    if (voxels_.contains(v)) word(v) ^= bit(v);
  }
  void set(std::span<const ICoord3D> voxels);
  void reset(std::span<const ICoord3D> voxels);
  /// A voxel that is named twice is flipped twice.
  void toggle(std::span<const ICoord3D> voxels);
  void clear();
  void invert();

  /// Whether no voxel is marked. It and marked() scan the marks.
  bool empty() const;
  /// The marked voxels, x fastest.
  std::vector<ICoord3D> marked() const;

  const CColor& color() const { return color_; }
  /// White against a colour without red, black against any other.
  CColor contrastColor() const { return color_.getRed() == 0 ? CColor(1, 1, 1) : CColor(); }
  /// The overlay stays opaque.
  void setColor(const CColor& color);

private:
  using Word = std::uint64_t;
  static constexpr int wordBits = 64;

  std::size_t index(const ICoord3D& v) const {
    const ICoord3D counts = sizeInPixels();
    return (static_cast<std::size_t>(v[2]) * counts[1] + v[1]) * counts[0] + v[0];
  }
  Word& word(const ICoord3D& v) { return words_[index(v) / wordBits]; }
  Word word(const ICoord3D& v) const { return words_[index(v) / wordBits]; }
  Word bit(const ICoord3D& v) const { return Word{1} << index(v) % wordBits; }

  Coord3D size_;
  VoxelRange voxels_;
  std::vector<Word> words_;  // the bits beyond the last voxel are clear
  CColor color_{1, 1, 1};
};

}  // namespace zem
