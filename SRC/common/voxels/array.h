// Three-dimensional arrays, indexed by voxel.
#pragma once

#include <algorithm>
#include <memory>
#include <new>
#include <span>

#include "common/runtime/hugepages.h"
#include "common/runtime/zemerror.h"
#include "common/voxels/voxelrange.h"

namespace zem {

/// A view, through a box of valid indices, on one block of elements: x fastest, then y, then z.
/// Subarrays share the block and its indices, and it lives as long as any of them.
template <class T>
class Array {
public:
  /// Without elements.
  Array() = default;
  /// The indices run from (0, 0, 0). Throws what voxelCount throws, or ErrResourceShortage.
  explicit Array(const ICoord3D& size, const T& value = T())
      : data_(allocate(size)), dataSize_(size), voxels_(size) {
    std::ranges::fill(values(), value);
  }
  Array(Array&&) noexcept = default;
  Array& operator=(Array&&) noexcept = default;

  const ICRectangularPrism& bounds() const { return voxels_.box(); }
  ICoord3D size() const { return bounds().extent(); }
  /// The valid indices.
  const VoxelRange& voxels() const { return voxels_; }
  bool contains(const ICoord3D& v) const { return voxels_.contains(v); }

  /// Not checked.
  T& operator[](const ICoord3D& v) { return data_.get()[offset(v)]; }
  const T& operator[](const ICoord3D& v) const { return data_.get()[offset(v)]; }
  /// Throws ErrProgrammingError for an index out of bounds.
  T& at(const ICoord3D& v) {
    voxels_.require(v);
    return (*this)[v];
  }
  const T& at(const ICoord3D& v) const {
    voxels_.require(v);
    return (*this)[v];
  }

  /// The whole block, also for a subarray.
  std::span<T> values() { return {data_.get(), offset({0, 0, dataSize_[2]})}; }
  std::span<const T> values() const { return {data_.get(), offset({0, 0, dataSize_[2]})}; }

  /// Sets every element within the bounds.
  void clear(const T& value) {
    forEachRow([&](std::span<T> row) { std::ranges::fill(row, value); });
  }
  /// Loses the contents, unless it has that size already.
  void resize(const ICoord3D& newSize) {
    if (newSize != size()) *this = Array(newSize);
  }
  void free() { *this = Array(); }

  /// A copy of the whole block, with the same bounds.
  Array clone() const {
    Array copy(allocate(dataSize_), dataSize_, bounds());
    std::ranges::copy(values(), copy.data_.get());
    return copy;
  }

  /// The elements in the box with opposite corners a and b, as far as they are within the bounds.
  Array subarray(const ICoord3D& a, const ICoord3D& b) {
    const auto clipped = [this](const ICoord3D& corner) {
      return ICoord3D::generate([&](int i) {
        return std::clamp(corner[i], bounds().lowerleftback()[i], bounds().upperrightfront()[i]);
      });
    };
    return Array(data_, dataSize_, {clipped(a), clipped(b)});
  }

protected:
  /// Calls visit(span) for each run along x within the bounds.
  template <class Visit>
  void forEachRow(Visit visit) const {
    const ICRectangularPrism& box = bounds();
    for (int z = box.zmin(); z < box.zmax(); ++z) {
      for (int y = box.ymin(); y < box.ymax(); ++y) {
        visit(std::span<T>(data_.get() + offset({box.xmin(), y, z}), box.width()));
      }
    }
  }

private:
  Array(std::shared_ptr<T[]> data, const ICoord3D& dataSize, const ICRectangularPrism& bounds)
      : data_(std::move(data)), dataSize_(dataSize), voxels_(bounds) {}

  static std::shared_ptr<T[]> allocate(const ICoord3D& size) {
    try {
      const std::size_t count = voxelCount(size);
      auto block = std::make_unique_for_overwrite<T[]>(count);
      preferHugePages(block.get(), count * sizeof(T));
      return block;
    } catch (const std::bad_alloc&) {
      throw ErrResourceShortage(concat("ArrayData: Failed to allocate array of ", size,
                                       " objects of size ", sizeof(T), "!"));
    }
  }

  std::size_t offset(const ICoord3D& v) const {
    return (static_cast<std::size_t>(v[2]) * dataSize_[1] + v[1]) * dataSize_[0] + v[0];
  }

  std::shared_ptr<T[]> data_;
  ICoord3D dataSize_;
  VoxelRange voxels_{ICoord3D::origin};
};

using DoubleArray = Array<double>;

}  // namespace zem
