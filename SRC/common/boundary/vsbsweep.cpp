#include "common/boundary/vsbsweep.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "common/boundary/protovsbnode.h"

namespace zem {
namespace {

/// The category of each voxel of a grid, with x fastest, then y, then z, in the type that the
/// category map holds them in.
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

/// Calls use(grid) with the grid of the map's numbers.
template <class Use>
decltype(auto) withGrid(const IdArray& categories, const Use& use) {
  return categories.visitValues([&]<class Category>(std::span<const Category> values) {
    return use(CategoryGrid<Category>{categories.voxels().box().extent(), values});
  });
}

template <class Category, class Visit>
void forEachRow(const CategoryGrid<Category>& grid, const ICRectangularPrism& block, Visit visit) {
  for (int z = block.zmin(); z < block.zmax(); ++z) {
    for (int y = block.ymin(); y < block.ymax(); ++y) visit(grid.row(block, y, z), y, z);
  }
}

// The categories that the block holds, in order.
template <class Category>
std::vector<int> categoriesIn(const CategoryGrid<Category>& grid, const ICRectangularPrism& block) {
  std::vector<int> found;
  forEachRow(grid, block, [&](auto row, int, int) {
    for (const int category : row) {
      if (found.empty() || category != found.back()) found.push_back(category);
    }
  });
  std::ranges::sort(found);
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

// Here a category goes by its rank among the block's categories, so the absent ones cost nothing.
class Sweep {
public:
  template <class Category>
  Sweep(const CategoryGrid<Category>& grid, const ICRectangularPrism& block)
      : block_(block),
        categories_(categoriesIn(grid, block)),
        nVoxels_(categories_.size()),
        sites_(categories_.size()) {
    rankVoxels(grid);
    findSites();
    for (int axis = 0; axis < 3; ++axis)
      latest_[axis].resize(lineThrough(block.extent(), axis) + 1);
  }

  std::vector<CategoryGraph> graphs() {
    std::vector<CategoryGraph> all;
    all.reserve(categories_.size());
    for (std::size_t rank = 0; rank < categories_.size(); ++rank) {
      all.push_back({categories_[rank], nVoxels_[rank], connectSites(sites_[rank])});
    }
    return all;
  }

private:
  static constexpr int outside = -1;

  // A lattice point, counted from the block's corner, where a category's boundary has nodes.
  struct Site {
    ICoord3D point;
    const ProtoVSBNode* prototype;
  };

  // Where ranks_ has the voxel that is vox000 to a lattice point.
  std::size_t indexOf(int x, int y, int z) const {
    return (static_cast<std::size_t>(z) * (block_.height() + 2) + y) * (block_.width() + 2) + x;
  }

  // The number of a lattice line among those along the axis.
  std::size_t lineThrough(const ICoord3D& point, int axis) const {
    const int u = (axis + 1) % 3, v = (axis + 2) % 3;
    return static_cast<std::size_t>(point[v]) * (block_.extent()[u] + 1) + point[u];
  }

  template <class Category>
  void rankVoxels(const CategoryGrid<Category>& grid) {
    ranks_.assign(indexOf(0, 0, block_.depth() + 2), outside);
    int rank = 0;
    forEachRow(grid, block_, [&](auto row, int y, int z) {
      std::size_t index = indexOf(1, y - block_.ymin() + 1, z - block_.zmin() + 1);
      for (const int category : row) {
        if (category != categories_[rank]) {
          rank = std::ranges::lower_bound(categories_, category) - categories_.begin();
        }
        ranks_[index++] = rank;
        ++nVoxels_[rank];
      }
    });
  }

  void findSites() {
    const std::size_t dy = indexOf(0, 1, 0), dz = indexOf(0, 0, 1);
    for (int z = 0; z <= block_.depth(); ++z) {
      for (int y = 0; y <= block_.height(); ++y) {
        const int* v = &ranks_[indexOf(0, y, z)];
        for (int x = 0; x <= block_.width(); ++x, ++v) {
          const std::array low{v[0], v[dy], v[dz], v[dy + dz]};
          const std::array high{v[1], v[1 + dy], v[1 + dz], v[1 + dy + dz]};
          // Where nothing changes along x, no boundary has a corner.
          if (low != high) addSites({x, y, z}, low, high);
        }
      }
    }
  }

  // `low` and `high` are the four voxels on each side of the point along x.
  void addSites(const ICoord3D& point, const std::array<int, 4>& low,
                const std::array<int, 4>& high) {
    for (unsigned unseen = 255; unseen != 0;) {
      const int bit = std::countr_zero(unseen), rank = (bit % 2 == 0 ? low : high)[bit / 2];
      unsigned signature = 0;
      for (int i = 0; i < 4; ++i) signature |= ((low[i] == rank) + 2 * (high[i] == rank)) << 2 * i;
      unseen &= ~signature;
      const auto& prototype = table_[signature];
      if (rank != outside && prototype) sites_[rank].push_back({point, &*prototype});
    }
  }

  // An edge runs straight from one site to the next on its lattice line. So each site is connected
  // to the latest one on each of its lines, which the order of the sweep has placed before it.
  VSBGraph connectSites(std::span<const Site> sites) {
    VSBGraph graph;
    for (const auto& [point, prototype] : sites) {
      const auto placed = prototype->makeVSBNodes(graph, block_.lowerleftback() + point);
      for (int axis = 0; axis < 3; ++axis) {
        auto& latest = latest_[axis][lineThrough(point, axis)];
        if (prototype->hasEdge({axis, -1})) ProtoVSBNode::connect(graph, latest, {axis, 1}, placed);
        latest = placed;
      }
    }
    graph.fixTwoFoldNodes();
    return {graph};  // a copy has no spare capacity
  }

  const ProtoNodeTable& table_ = protoNodeTable();
  ICRectangularPrism block_;
  std::vector<int> categories_;           // by rank
  std::vector<int> nVoxels_;              // by rank
  std::vector<std::vector<Site>> sites_;  // by rank
  std::vector<int> ranks_;                // of the block's voxels, inside a layer of `outside`
  std::vector<ProtoVSBNode::Placed> latest_[3];  // by axis and lattice line
};

}  // namespace

std::optional<int> fillingCategory(const IdArray& categories, const ICRectangularPrism& block) {
  return withGrid(categories, [&](const auto& grid) -> std::optional<int> {
    if (block.volume() == 0) return std::nullopt;
    const int first = grid.row(block, block.ymin(), block.zmin())[0];
    int differences = 0;
    forEachRow(grid, block, [&](auto row, int, int) {
      for (const int category : row) differences |= category ^ first;
    });
    return differences == 0 ? std::optional(first) : std::nullopt;
  });
}

std::vector<CategoryGraph> buildGraphs(const IdArray& categories, const ICRectangularPrism& block) {
  return withGrid(categories, [&](const auto& grid) { return Sweep(grid, block).graphs(); });
}

}  // namespace zem
