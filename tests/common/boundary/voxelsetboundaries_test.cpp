/*
 * Checks the volumes that a tetrahedron cuts out of each category of a voxel grid against a slow,
 * independent computation. The reference divides every voxel into six tetrahedra, splits these at
 * the element's planes and adds up the pieces inside; VoxelSetBoundaries must agree for every way
 * of binning the grid. Further tests cover the choice of bins by a bounding box, empty and
 * mismatched grids, the widths in which category numbers are stored, and the division into bins.
 * Throughout, a negative distance from a plane means inside.
 */
#include "common/boundary/voxelsetboundaries.h"

#include <climits>
#include <map>
#include <random>

#include <gtest/gtest.h>

#include "common/runtime/parallel.h"
#include "common/runtime/zemerror.h"

namespace zem {
namespace {

using Tetrahedron = std::array<Coord3D, 4>;
using Planes = std::span<const COrientedPlane>;

double volumeOf(const Tetrahedron& t) {
  return std::abs(dot(t[1] - t[0], cross(t[2] - t[0], t[3] - t[0]))) / 6;
}

// Splits the tetrahedron where a plane crosses an edge, until each piece is on one side.
double volumeBySplitting(const Tetrahedron& t, Planes planes) {
  if (planes.empty()) return volumeOf(t);
  // Corners this close count as lying on the plane. The point made by a split is then neither in
  // nor out in spite of rounding, so each piece has one corner fewer to deal with and the
  // recursion ends.
  constexpr double onPlane = 1e-14;
  const auto distance = [&](int i) { return planes[0].distance(t[i]); };
  for (int out = 0; out < 4; ++out) {
    if (distance(out) <= onPlane) continue;
    for (int in = 0; in < 4; ++in) {
      if (distance(in) >= -onPlane) continue;
      Tetrahedron a = t, b = t;
      // The point where the edge crosses the plane: with distances -1 and 3 it lies -1 / (-1 - 3)
      // = 1/4 of the way from `in` to `out`. Piece `a` gives up the inner corner for it and `b`
      // the outer one.
      a[in] = b[out] = t[in] + (t[out] - t[in]) * (distance(in) / (distance(in) - distance(out)));
      return volumeBySplitting(a, planes) + volumeBySplitting(b, planes);
    }
    // Some corner is outside and none is inside, so nothing of this piece remains.
    return 0;
  }
  // No corner is outside this plane, so only the remaining planes can still cut.
  return volumeBySplitting(t, planes.subspan(1));
}

double volumeInVoxel(const Coord3D& corner, Planes planes) {
  double volume = 0;
  // Each order of the axes gives a path along three edges to the opposite corner, and the four
  // points of the path form a tetrahedron of volume 1/6. The six together fill the voxel. The axes
  // must start in ascending order, since the loop stops when next_permutation wraps around.
  std::array axes{0, 1, 2};
  do {
    Tetrahedron t{corner};
    for (int i = 0; i < 3; ++i) t[i + 1] = t[i] + axisVector(axes[i]);
    volume += volumeBySplitting(t, planes);
  } while (std::ranges::next_permutation(axes).found);
  return volume;
}

// A tetrahedron in the form that VoxelSetBoundaries takes: its bounding box and its four face
// planes, facing outwards. It must have volume, or the division by the length of a normal fails.
struct Element {
  explicit Element(const Tetrahedron& t) {
    for (int i = 0; i < 4; ++i) {
      box.swallow(t[i]);
      const Coord3D p = t[(i + 1) % 4], n = cross(t[(i + 2) % 4] - p, t[(i + 3) % 4] - p);
      const COrientedPlane plane(n / norm(n), dot(n / norm(n), p));
      // Plane i goes through the three corners other than t[i], so that corner tells which side is
      // the inside.
      planes[i] = plane.distance(t[i]) < 0 ? plane : plane.reversed();
    }
  }

  CRectangularPrism box;
  std::array<COrientedPlane, 4> planes;
};

constexpr ICoord3D counts(7, 6, 5);
constexpr int nVoxels = counts[0] * counts[1] * counts[2];

// The minimum corner of voxel i, with x fastest: voxel 50 is at (1, 1, 1), as 1 + 7 * (1 + 6 * 1)
// = 50.
Coord3D voxelAt(int i) {
  return Coord3D(ICoord3D(i % counts[0], i / counts[0] % counts[1], i / counts[0] / counts[1]));
}

// Of all sizes, some reaching out of the grid, with corners on multiples of `step`.
std::vector<Element> randomElements(int count, double step, std::mt19937& random) {
  const auto uniform = [&](double a, double b) {
    return std::uniform_real_distribution(a, b)(random);
  };
  std::vector<Element> elements;
  while (std::ssize(elements) < count) {
    const Coord3D middle = Coord3D::generate([&](int i) { return uniform(0, counts[i]); });
    const double reach = uniform(0.5, 6);
    Tetrahedron t;
    for (Coord3D& corner : t) {
      // Rounding to whole numbers puts corners exactly on grid points, where faces meet voxel
      // edges and corners; a step of 1e-9 leaves practically general positions.
      corner = Coord3D::generate(
          [&](int i) { return step * std::round((middle[i] + uniform(-reach, reach)) / step); });
    }
    // Coarse rounding often makes flat tetrahedra, which Element cannot take. They are dropped and
    // drawn anew.
    if (volumeOf(t) > 0.01) elements.emplace_back(t);
  }
  return elements;
}

void expectVolumesOfVoxels(const std::vector<int>& categories,
                           const std::vector<Element>& elements) {
  std::vector<VoxelSetBoundaries> binnings;
  // From one voxel per bin to one bin for the whole grid. The binning may affect the speed but not
  // the volumes.
  for (const ICoord3D size : {ICoord3D(1, 1, 1), {2, 2, 2}, {3, 1, 4}, {9, 9, 9}}) {
    binnings.emplace_back(VSBBins(counts, size), Coord3D(1, 1, 1), IdArray(counts, categories));
  }
  parallelFor(elements.size(), 1, [&](std::size_t e) {
    const auto& [box, planes] = elements[e];
    std::map<int, double> expected;
    // The += makes an entry for each category in the grid, even where the volume is 0, so
    // categories that the element misses are compared too.
    for (int i = 0; i < nVoxels; ++i) expected[categories[i]] += volumeInVoxel(voxelAt(i), planes);
    for (const VoxelSetBoundaries& boundaries : binnings) {
      CategoryVolumes volumes = boundaries.categoryVolumes(box, planes);
      for (const auto& [category, volume] : expected) {
        ASSERT_NEAR(volumes[category], volume, 1e-12) << "element " << e;
        ASSERT_NEAR(boundaries.clippedVolume(category, box, planes), volume, 1e-12);
      }
      ASSERT_EQ(volumes.size(), expected.size());
    }
  });
}

TEST(VoxelSetBoundaries, VolumesEqualThoseOfClippingEachVoxel) {
  // A fixed seed, shared by patterns and elements: adding a draw or changing their order changes
  // all the cases that follow.
  std::mt19937 random(1);
  const std::pair<const char*, std::function<int(const Coord3D&)>> patterns[] = {
      {"noise", [&](const Coord3D&) { return random() % 2; }},
      {"sparse holes", [&](const Coord3D&) { return random() % 5 == 0; }},
      {"many categories", [&](const Coord3D&) { return random() % 40 * 1000; }},
      {"checkerboard", [](const Coord3D& v) { return static_cast<int>(v[0] + v[1] + v[2]) % 2; }},
      {"ball", [](const Coord3D& v) { return norm(v) < 5; }}};
  for (const auto& [name, categoryOf] : patterns) {
    std::vector<int> categories;
    categories.reserve(nVoxels);
    for (int i = 0; i < nVoxels; ++i) categories.push_back(categoryOf(voxelAt(i)));
    for (const double step : {1.0, 0.5, 1e-9}) {
      SCOPED_TRACE(concat(name, ", corners on multiples of ", step));
      expectVolumesOfVoxels(categories, randomElements(100, step, random));
    }
  }
}

TEST(VoxelSetBoundaries, ChoosesBinsByTheBox) {
  const int categories[] = {0, 0, 0, 0, 0, 1};
  // Three bins of two voxels. The last one holds both categories, so category 0 has volumes 2, 2
  // and 1 in them.
  const VoxelSetBoundaries row(VSBBins({6, 1, 1}, {2, 1, 1}), {1, 1, 1},
                               IdArray({6, 1, 1}, categories));
  const struct {
    double from, to;
    double touchedVolume;
    std::optional<int> soleCategory;
  } cases[] = {{0.5, 1.5, 2, 0}, {0, 2, 4, 0},       {2, 4, 5, 0},      {2, 4.01, 5, {}},
               {6, 7, 1, {}},    {-2, -1e-9, 0, {}}, {NAN, NAN, 0, {}}, {-INFINITY, 1e300, 5, {}}};
  for (const auto& [from, to, touchedVolume, soleCategory] : cases) {
    const CRectangularPrism box({from, 0, 0}, {to, 1, 1});
    // Without planes this is the whole volume of category 0 in the bins that the box touches, and
    // a shared boundary counts: from 2 to 4 touches all three bins, 2 + 2 + 1 = 5.
    EXPECT_EQ(row.clippedVolume(0, box, {}), touchedVolume) << box;
    // Here a mere touch does not count: up to 4 the answer is 0, while 4.01 reaches into the mixed
    // bin and leaves no sole category, although the voxel entered there is itself of category 0.
    EXPECT_EQ(row.soleCategory(box), soleCategory) << box;
  }
}

TEST(VoxelSetBoundaries, TakesAnEmptyGridButNoMisfit) {
  const VoxelSetBoundaries none(VSBBins({3, 0, 3}, {2, 2, 2}), {1, 1, 1},
                                IdArray({3, 0, 3}, std::span<const int>()));
  EXPECT_TRUE(none.categoryVolumes({{-1, -1, -1}, {4, 4, 4}}, {}).empty());
  // The bins are for two voxels and the map has one.
  EXPECT_THROW(VoxelSetBoundaries(VSBBins({2, 1, 1}, {1, 1, 1}), {1, 1, 1}, IdArray({1, 1, 1}, 0)),
               ErrProgrammingError);
  EXPECT_THROW(VSBBins({2, 2, 2}, {1, 0, 1}), ErrProgrammingError);
}

// A category map holds its numbers in one, two or four bytes, as their largest needs: the graphs of
// the same numbers must not depend on the width that they are read in.
TEST(VoxelSetBoundaries, BuildsTheSameGraphsFromEveryWidth) {
  std::mt19937 random(3);
  // A map that is made for numbers up to `largest` holds them in the width that those need.
  const auto build = [&](const std::vector<int>& categories, int largest) {
    IdArray map;
    map.assign(counts, largest,
               [&](auto values) { std::ranges::copy(categories, values.begin()); });
    return std::pair(map.width(), VoxelSetBoundaries(VSBBins(counts, {3, 2, 4}), {1, 1, 1}, map));
  };
  // Each set ends with the largest number of its width, which would come out negative if the bytes
  // were read as signed.
  for (const std::array<int, 3> numbers : {std::array{0, 7, 255}, std::array{0, 300, 65535}}) {
    std::vector<int> categories(nVoxels);
    for (int& category : categories) category = numbers[random() % 3];
    const auto [widest, wide] = build(categories, INT_MAX);
    EXPECT_EQ(widest, 4);
    std::vector<VoxelSetBoundaries> narrower;
    for (const int largest : {255, 65535}) {
      // A width too small for the numbers cannot hold them, so the second set is tried in two
      // bytes only.
      if (largest < numbers.back()) continue;
      auto [width, narrow] = build(categories, largest);
      EXPECT_EQ(width, largest == 255 ? 1 : 2);
      narrower.push_back(std::move(narrow));
    }
    EXPECT_EQ(narrower.size(), numbers.back() == 255 ? 2 : 1);
    for (const VoxelSetBoundaries& narrow : narrower) {
      for (int subregion = 0; subregion < wide.bins().size(); ++subregion) {
        for (const int category : numbers) {
          const VSBGraph expected = wide.graph(category, subregion);
          const VSBGraph graph = narrow.graph(category, subregion);
          // Sizes first, as the loop below indexes both graphs. Nodes must agree in order as well,
          // since neighbours refer to them by position.
          ASSERT_EQ(graph.size(), expected.size()) << category << " in " << subregion;
          for (int i = 0; i < graph.size(); ++i) {
            ASSERT_EQ(graph.nodes()[i].position, expected.nodes()[i].position);
            ASSERT_EQ(graph.nodes()[i].neighbors, expected.nodes()[i].neighbors);
          }
        }
      }
    }
  }
}

TEST(VSBBins, GivesOddVoxelsToTheFirstBinsAndNumbersZFastest) {
  const VSBBins bins({11, 3, 10}, {4, 5, 4});
  // Along x, 11 / 4 gives two bins, of 6 and 5 voxels; y has fewer voxels than asked for and still
  // gets one bin; z gets two of 5. Bin 1 is therefore the next in z, and bin 2 the next in x.
  ASSERT_EQ(bins.size(), 4);
  EXPECT_EQ(bins[1], ICRectangularPrism({0, 0, 5}, {6, 3, 10}));
  EXPECT_EQ(bins[2], ICRectangularPrism({6, 0, 0}, {11, 3, 5}));
}

}  // namespace
}  // namespace zem
