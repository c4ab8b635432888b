// Arrays of truth values over a grid, and masks that are laid round a voxel.
#pragma once

#include <cstddef>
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

template <class Mask>
class BitMaskIteratorOf;

/// A BoolArray that is indexed by steps from an origin inside it, such as a structuring element
/// laid round a voxel.
class BitMask {
public:
  using iterator = BitMaskIteratorOf<BitMask>;
  using const_iterator = BitMaskIteratorOf<const BitMask>;

  BitMask(const ICoord3D& size, const ICoord3D& offset, bool value)
      : offset_(offset), bits_(size, value) {}

  /// Not checked.
  bool& operator[](const ICoord3D& step) { return bits_[step + offset_]; }
  bool operator[](const ICoord3D& step) const { return bits_[step + offset_]; }
  bool& operator[](const iterator& i);
  bool operator[](const const_iterator& i) const;

  /// Where the origin lies, from the mask's lower corner.
  const ICoord3D& offset() const { return offset_; }
  const ICoord3D& size() const { return size_; }

  // Iterators go over storage positions, x fastest, from (0, 0, 0) to the end at (0, 0, size z).
  // Take the offset from a position to get the step from the origin.

  /// At (0, 0, 0), whatever its bit.
  iterator raw_begin();
  const_iterator raw_begin() const;
  /// At the first set bit.
  iterator begin();
  const_iterator begin() const;
  iterator end();
  const_iterator end() const;

private:
  ICoord3D offset_;
  BoolArray bits_;
  ICoord3D size_ = bits_.size();
};

/// BitMaskIterator and ConstBitMaskIterator. Two are equal where their positions are.
template <class Mask>
class BitMaskIteratorOf {
public:
  using value_type = ICoord3D;
  using difference_type = std::ptrdiff_t;

  BitMaskIteratorOf() = default;
  BitMaskIteratorOf(Mask& mask, const ICoord3D& position) : mask_(&mask), position_(position) {}

  /// The storage position.
  const ICoord3D& operator*() const { return position_; }
  const ICoord3D& position() const { return position_; }

  /// To the next position, whatever its bit.
  BitMaskIteratorOf& raw_incr() {
    const ICoord3D& size = mask_->size();
    if (++position_[0] < size[0]) return *this;
    position_[0] = 0;
    if (++position_[1] < size[1]) return *this;
    position_[1] = 0;
    if (++position_[2] >= size[2]) position_ = {0, 0, size[2]};
    return *this;
  }
  /// To the next set bit, or the end.
  BitMaskIteratorOf& operator++() {
    do raw_incr();
    while (!atEnd() && !(*mask_)[*this]);
    return *this;
  }
  BitMaskIteratorOf operator++(int) {
    BitMaskIteratorOf before = *this;
    ++*this;
    return before;
  }

  friend bool operator==(const BitMaskIteratorOf& a, const BitMaskIteratorOf& b) {
    return a.position_ == b.position_;
  }

private:
  friend class BitMask;

  bool atEnd() const { return position_[2] >= mask_->size()[2]; }
  /// Stays if its bit is set.
  BitMaskIteratorOf& toSetBit() {
    while (!atEnd() && !(*mask_)[*this]) raw_incr();
    return *this;
  }

  Mask* mask_ = nullptr;
  ICoord3D position_;
};

using BitMaskIterator = BitMask::iterator;
using ConstBitMaskIterator = BitMask::const_iterator;

inline bool& BitMask::operator[](const iterator& i) { return bits_[*i]; }
inline bool BitMask::operator[](const const_iterator& i) const { return bits_[*i]; }
inline BitMask::iterator BitMask::raw_begin() { return {*this, {0, 0, 0}}; }
inline BitMask::const_iterator BitMask::raw_begin() const { return {*this, {0, 0, 0}}; }
inline BitMask::iterator BitMask::begin() {
  return bits_.bounds().volume() == 0 ? end() : raw_begin().toSetBit();
}
inline BitMask::const_iterator BitMask::begin() const {
  return bits_.bounds().volume() == 0 ? end() : raw_begin().toSetBit();
}
inline BitMask::iterator BitMask::end() { return {*this, {0, 0, size_[2]}}; }
inline BitMask::const_iterator BitMask::end() const { return {*this, {0, 0, size_[2]}}; }

}  // namespace zem
