// The sweep over lattice points that builds the boundary graphs of a block of voxels.
#pragma once

#include <optional>
#include <vector>

#include "common/boundary/vsbgraph.h"
#include "common/voxels/idarray.h"

namespace zem {

/// The boundary of those voxels of one category that lie in a block.
struct CategoryGraph {
  int category;
  int nVoxels;
  VSBGraph graph;
};

// `categories` has a number for each voxel of its grid, which holds the block.

/// The category that fills the block, if one does.
std::optional<int> fillingCategory(const IdArray& categories, const ICRectangularPrism& block);

/// A finished graph for each category that the block holds, in order of category. Nodes are in the
/// order of their lattice points, with x fastest. One sweep serves all categories.
std::vector<CategoryGraph> buildGraphs(const IdArray& categories, const ICRectangularPrism& block);

}  // namespace zem
