// Blocks of voxels, and the order in which everything walks them.
#pragma once

#include <cstddef>
#include <iterator>
#include <ranges>
#include <source_location>
#include <span>

#include "common/values/geometry.h"

namespace zem {

/// The number of voxels in a grid of these counts. Throws ErrUserError if a count is negative or
/// the number does not fit an int.
int voxelCount(const ICoord3D& counts);

/// The voxels v with lower <= v < upper on each axis: x fastest, then y, then z.
class VoxelRange : public std::ranges::view_interface<VoxelRange> {
public:
  class Iterator {
  public:
    using value_type = ICoord3D;
    using difference_type = std::ptrdiff_t;
    using iterator_concept = std::forward_iterator_tag;

    Iterator() = default;
    Iterator(const ICRectangularPrism& box, const ICoord3D& at) : box_(box), at_(at) {}

    ICoord3D operator*() const { return at_; }
    Iterator& operator++() {
      if (++at_[0] < box_.xmax()) return *this;
      at_[0] = box_.xmin();
      if (++at_[1] < box_.ymax()) return *this;
      at_[1] = box_.ymin();
      ++at_[2];
      return *this;
    }
    Iterator operator++(int) {
      const Iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const Iterator& other) const { return at_ == other.at_; }

  private:
    ICRectangularPrism box_;
    ICoord3D at_;
  };

  explicit VoxelRange(const ICRectangularPrism& box) : box_(box) {}
  /// A whole grid.
  explicit VoxelRange(const ICoord3D& counts) : box_(ICoord3D::origin, counts) {}

  const ICRectangularPrism& box() const { return box_; }

  Iterator begin() const {
    const bool flat = box_.width() == 0 || box_.height() == 0 || box_.depth() == 0;
    return flat ? end() : Iterator(box_, box_.lowerleftback());
  }
  Iterator end() const { return {box_, {box_.xmin(), box_.ymin(), box_.zmax()}}; }

  bool contains(const ICoord3D& v) const {
    return box_.xmin() <= v[0] && v[0] < box_.xmax() && box_.ymin() <= v[1] && v[1] < box_.ymax() &&
           box_.zmin() <= v[2] && v[2] < box_.zmax();
  }

  /// Throws ErrProgrammingError, in the caller's name, unless it contains the voxel.
  void require(const ICoord3D& v,
               std::source_location where = std::source_location::current()) const {
    if (!contains(v)) refuse(v, where);
  }
  /// The same for each of them.
  void require(std::span<const ICoord3D> voxels,
               std::source_location where = std::source_location::current()) const {
    for (const ICoord3D& v : voxels) require(v, where);
  }

private:
  [[noreturn]] static void refuse(const ICoord3D& v, std::source_location where);

  ICRectangularPrism box_;
};

}  // namespace zem

template <>
inline constexpr bool std::ranges::enable_borrowed_range<zem::VoxelRange> = true;
