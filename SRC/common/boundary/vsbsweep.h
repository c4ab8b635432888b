// The sweep over lattice points that builds the boundary graphs of a block of voxels.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "common/boundary/vsbgraph.h"

namespace zem {

/// The category of each voxel of a grid, with x fastest, then y, then z, in one of the widths that
/// a category map holds: `std::uint8_t`, `std::uint16_t` or `std::int32_t`.
template <class Category>
struct CategoryGrid {
  ICoord3D counts;
  std::span<const Category> categories;

  /// The block's voxels along x, at this y and z.
  std::span<const Category> row(const ICRectangularPrism& block, int y, int z) const {
    const std::size_t line = static_cast<std::size_t>(z) * counts[1] + y;
    return categories.subspan(line * counts[0] + block.xmin(), block.width());
  }
};

/// The boundary of those voxels of one category that lie in a block.
struct CategoryGraph {
  int category;
  int nVoxels;
  VSBGraph graph;
};

/// The category that fills the block, if one does.
template <class Category>
std::optional<int> fillingCategory(const CategoryGrid<Category>& grid,
                                   const ICRectangularPrism& block);

/// A finished graph for each category that the block holds, in order of category. Nodes are in the
/// order of their lattice points, with x fastest. One sweep serves all categories.
template <class Category>
std::vector<CategoryGraph> buildGraphs(const CategoryGrid<Category>& grid,
                                       const ICRectangularPrism& block);

}  // namespace zem
