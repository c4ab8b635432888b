// Arrays of truth values over a grid, and masks that are laid round a voxel.
#pragma once

#include <utility>
#include <vector>

#include "common/voxels/array.h"

namespace zem {

/// One byte for each voxel, so threads may write different voxels at once.
class BoolArray : public Array<bool> {
public:
  using Array::Array;

  BoolArray clone() const { return BoolArray(Array::clone()); }
  BoolArray subarray(const ICoord3D& a, const ICoord3D& b) {
    return BoolArray(Array::subarray(a, b));
  }

  /// These four are checked, like at(). Inner loops use operator[].
  bool get(const ICoord3D& v) const { return at(v); }
  void set(const ICoord3D& v) { at(v) = true; }
  void reset(const ICoord3D& v) { at(v) = false; }
  void toggle(const ICoord3D& v) { at(v) ^= true; }

  void invert();

  /// The number of true elements. It and the next two scan the array.
  int nset() const;
  /// Whether no element is true.
  bool empty() const { return nset() == 0; }
  /// The voxels that hold the value, x fastest.
  std::vector<ICoord3D> pixels(bool value) const;

private:
  explicit BoolArray(Array&& array) : Array(std::move(array)) {}
};

/// A BoolArray that is indexed by steps from an origin inside it.
class BitMask {
public:
  BitMask(const ICoord3D& size, const ICoord3D& offset, bool value)
      : offset_(offset), bits_(size, value) {}

  /// Not checked.
  bool& operator[](const ICoord3D& step) { return bits_[step + offset_]; }
  bool operator[](const ICoord3D& step) const { return bits_[step + offset_]; }

  /// Where the origin lies, from the mask's lower corner.
  const ICoord3D& offset() const { return offset_; }
  /// Every valid index, whatever its bit.
  VoxelRange steps() const { return VoxelRange({-offset_, bits_.size() - offset_}); }
  /// The indices whose bit is set, x fastest.
  std::vector<ICoord3D> setSteps() const;

private:
  ICoord3D offset_;
  BoolArray bits_;
};

}  // namespace zem
