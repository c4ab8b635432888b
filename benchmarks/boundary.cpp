// Building voxel-set boundaries, and the volumes of the categories inside tetrahedra.
#include <array>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>
#include <oneapi/tbb/task_arena.h>

#include "common/boundary/voxelsetboundaries.h"
#include "common/runtime/parallel.h"

namespace zem {
namespace {

using Tetrahedron = std::array<Coord3D, 4>;
constexpr int cell = 5;  // voxels across a bin, and across a cube of five tetrahedra

template <class CategoryOf>
std::vector<int> voxels(int n, CategoryOf categoryOf) {
  std::vector<int> categories;
  categories.reserve(n * n * n);
  for (int i = 0; i < n * n * n; ++i) {
    categories.push_back(categoryOf({i % n, i / n % n, i / n / n}));
  }
  return categories;
}

std::vector<int> sphere(int n) {
  const Coord3D middle = Coord3D(1, 1, 1) * (n - 1) / 2;
  return voxels(n, [&](const ICoord3D& v) { return norm(Coord3D(v) - middle) < 0.4 * n; });
}

// Cubes 8 voxels across, which take the categories in turn.
std::vector<int> grains(int n, int nCategories) {
  return voxels(n, [&](const ICoord3D& v) {
    return (v[0] / 8 + 33 * (v[1] / 8) + 1089 * (v[2] / 8)) % nCategories;
  });
}

VoxelSetBoundaries build(int n, std::span<const int> categories) {
  return {VSBBins({n, n, n}, {cell, cell, cell}), {1, 1, 1}, IdArray({n, n, n}, categories)};
}

// Five to each of n^3 cubes, every corner moved by up to `jitter` voxels along each axis.
std::vector<Tetrahedron> tetrahedra(int n, double jitter) {
  constexpr int corners[5][4] = {
      {0, 1, 2, 4}, {3, 2, 1, 7}, {5, 1, 4, 7}, {6, 4, 2, 7}, {1, 2, 4, 7}};
  std::mt19937 random;
  std::uniform_real_distribution shift(-jitter, jitter);
  std::vector<Tetrahedron> all;
  for (int i = 0; i < n * n * n; ++i) {
    const ICoord3D cube(i / n / n, i / n % n, i % n);
    for (const auto& bits : corners) {
      Tetrahedron& t = all.emplace_back();
      for (int c = 0; c < 4; ++c) {
        t[c] = Coord3D::generate(
            [&](int k) { return cell * (cube[k] + (bits[c] >> k & 1)) + shift(random); });
      }
    }
  }
  return all;
}

// Calls query(box, planes) as a skeleton element would.
template <class Query>
void ask(const Tetrahedron& t, Query query) {
  CRectangularPrism box;
  std::array<COrientedPlane, 4> planes;
  for (int i = 0; i < 4; ++i) {
    box.swallow(t[i]);
    const Coord3D p = t[(i + 1) % 4], area = cross(t[(i + 2) % 4] - p, t[(i + 3) % 4] - p);
    const Coord3D normal = area / std::copysign(norm(area), dot(area, p - t[i]));
    planes[i] = {normal, dot(normal, p)};
  }
  benchmark::DoNotOptimize(query(box, planes));
}

// 320,000 tetrahedra over a sphere in 200^3 voxels, boundaries built too.
void homogeneityOfASphere(benchmark::State& state) {
  const auto categories = sphere(200);
  const auto elements = tetrahedra(200 / cell, static_cast<double>(state.range(0)));
  tbb::task_arena arena(static_cast<int>(state.range(1)));
  for (auto _ : state) {
    arena.execute([&] {
      const auto boundaries = build(200, categories);
      parallelFor(elements.size(), 256, [&](std::size_t i) {
        ask(elements[i],
            [&](auto& box, auto& planes) { return boundaries.categoryVolumes(box, planes); });
      });
    });
  }
}
BENCHMARK(homogeneityOfASphere)
    ->ArgNames({"jitter", "threads"})
    ->ArgsProduct({{0, 1}, {1, 8}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The same tetrahedra over the same voxels: the size of the grid round them must not matter.
void oneClippedVolume(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto boundaries = build(n, grains(n, 2));
  const auto elements = tetrahedra(12, 1);
  std::size_t i = 0;
  for (auto _ : state) {
    ask(elements[i++ % elements.size()],
        [&](auto& box, auto& planes) { return boundaries.clippedVolume(1, box, planes); });
  }
}
BENCHMARK(oneClippedVolume)->ArgName("voxels")->Arg(64)->Arg(256);

// The number of categories must not matter.
void buildGrains(benchmark::State& state) {
  const auto categories = grains(128, static_cast<int>(state.range(0)));
  tbb::task_arena oneCore(1);
  for (auto _ : state) oneCore.execute([&] { benchmark::DoNotOptimize(build(128, categories)); });
}
BENCHMARK(buildGrains)->ArgName("categories")->Arg(2)->Arg(4096)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zem
