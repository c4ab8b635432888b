// Assembly, products and solves with a matrix like that of elasticity on 20³ cubes, each cut into
// five quadratic tetrahedra: 185,000 rows of about 80 entries. Then the BLAS and LAPACK routines at
// the sizes that they are given: vectors as long as a system's degrees of freedom, the small
// matrices of tensors and Hessenberg matrices, and the dense factors of the direct solver.
#include <algorithm>
#include <array>
#include <numeric>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>
#include <oneapi/tbb/global_control.h>

#include "common/runtime/parallel.h"
#include "common/values/smallmatrix.h"
#include "engine/linalg/multiplier.h"
#include "engine/linalg/preconditionerfactory.h"
#include "engine/linalg/rowpartition.h"
#include "engine/linalg/solvers.h"
#include "engine/linalg/sparsitypattern.h"
#include "engine/zemerror.h"
#include "heap.h"

namespace zem {
namespace {

constexpr int cubes = 20, blockSize = 30;
using ElementDoFs = std::array<int, blockSize>;

/// Nodes are numbered as the elements come to them, three DoFs each.
std::vector<ElementDoFs> makeElements() {
  // Bits 0, 1 and 2 of a corner are its x, y and z. Every other cube is mirrored.
  constexpr int tetrahedra[5][4] = {
      {0, 1, 2, 4}, {3, 1, 2, 7}, {5, 1, 4, 7}, {6, 2, 4, 7}, {1, 2, 4, 7}};
  constexpr int side = 2 * cubes + 1;  // of the grid of corners and midpoints
  std::vector<int> nodeAt(side * side * side, -1);
  int nodes = 0;
  std::vector<ElementDoFs> elements;
  for (int cube = 0; cube < cubes * cubes * cubes; ++cube) {
    const int x = cube % cubes, y = cube / cubes % cubes, z = cube / cubes / cubes;
    const auto halfIndex = [&](int corner) {
      corner ^= (x + y + z) % 2;
      return x + corner % 2 + side * (y + corner / 2 % 2 + side * (z + corner / 4));
    };
    for (const auto& corners : tetrahedra) {
      auto dof = elements.emplace_back().begin();
      for (int a = 0; a < 4; ++a) {
        for (int b = a; b < 4; ++b) {
          int& node = nodeAt[halfIndex(corners[a]) + halfIndex(corners[b])];
          if (node < 0) node = nodes++;
          for (int component = 0; component < 3; ++component) *dof++ = 3 * node + component;
        }
      }
    }
  }
  return elements;
}

/// Symmetric, and only just positive definite, so that no solver ends early. Filled as assembly
/// fills a matrix: on the pattern of the elements, the rows of a node together.
SparseMat assemble(const std::vector<ElementDoFs>& elements) {
  constexpr int nodesOfElement = blockSize / 3;
  std::vector<double> block(blockSize * blockSize, -1);
  for (int i = 0; i < blockSize; ++i) block[i * blockSize + i] = blockSize - 0.999;
  const auto nodesOf = [](const ElementDoFs& dofs) {
    std::array<int, nodesOfElement> nodes;
    for (int n = 0; n < nodesOfElement; ++n) nodes[n] = dofs[3 * n] / 3;
    return nodes;
  };
  Incidence items;
  int nrows = 0;
  for (const ElementDoFs& dofs : elements) {
    items.add(nodesOf(dofs), dofs);
    nrows = std::max(nrows, std::ranges::max(dofs) + 1);
  }
  std::vector<int> rowGroups(nrows);
  for (int i = 0; i < nrows; ++i) rowGroups[i] = i / 3;
  const SparsityPattern pattern(std::move(rowGroups), nrows / 3, items);

  SparseMat A;
  A.beginFill(pattern);
  std::array<int, blockSize> order, places;
  for (const ElementDoFs& dofs : elements) {
    std::iota(order.begin(), order.end(), 0);
    std::ranges::sort(order, {}, [&](int c) { return dofs[c]; });
    const auto nodes = nodesOf(dofs);
    for (int n = 0; n < nodesOfElement; ++n) {
      pattern.findPlaces(nodes[n], dofs, order, places);
      for (int r = 3 * n; r < 3 * n + 3; ++r) {
        SparseMatCore::FillRow row = A.fillRow(dofs[r]);
        for (int c = 0; c < blockSize; ++c) row.addAt(places[c], block[r * blockSize + c]);
      }
    }
  }
  A.endFill();
  return A;
}

/// In rows of its own, as the solvers' benchmarks have always had it.
const SparseMat& stiffness() {
  static const SparseMat A = assemble(makeElements()).clone();
  return A;
}

DoubleVec load() {
  DoubleVec b(stiffness().nrows());
  std::iota(b.begin(), b.end(), 0);
  return b;
}

/// Limits the threads to the benchmark's argument.
tbb::global_control threadLimit(const benchmark::State& state) {
  return {tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(state.range())};
}

void oneAndEightThreads(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgName("threads")->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
}

void assembly(benchmark::State& state) {
  const auto elements = makeElements();
  for (auto _ : state) state.counters["entries"] = assemble(elements).nnonzeros();
}
BENCHMARK(assembly)->Unit(benchmark::kMillisecond);

/// Holds two at once beside the whole matrix, as a linearized system and its caller do.
void submatrices(benchmark::State& state) {
  DoFMap free;
  free.reset(stiffness().nrows());
  for (int i = 0; i < free.domain(); ++i) {
    if (i / 3 % 40 != 0) free.add(i);
  }
  for (auto _ : state) {
    const SparseMat first(stiffness(), free, free), second(stiffness(), free, free);
  }
  state.counters["peak_MB"] = peakResidentMB();
}
BENCHMARK(submatrices)->Unit(benchmark::kMillisecond);

/// The yardstick for `product`.
void plainCompressedRows(benchmark::State& state) {
  std::vector<int> starts{0}, columns;
  std::vector<double> values;
  stiffness().forEachEntry([&](int i, int j, double value) {
    columns.push_back(j);
    values.push_back(value);
    starts.resize(i + 2);
    starts.back() = columns.size();
  });
  DoubleVec x = load(), y = x;
  for (auto _ : state) {
    for (std::size_t i = 0; i < y.size(); ++i) {
      double sum = 0;
      for (int k = starts[i]; k < starts[i + 1]; ++k) sum += values[k] * x[columns[k]];
      y[i] = sum;
    }
    benchmark::DoNotOptimize(y.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(plainCompressedRows)->Unit(benchmark::kMillisecond);

void product(benchmark::State& state) {
  const auto limit = threadLimit(state);
  DoubleVec x = load(), y = x;
  for (auto _ : state) stiffness().axpy(1, x, y);
}
BENCHMARK(product)->Apply(oneAndEightThreads);

/// The product as the iterative solvers take it.
void solverProduct(benchmark::State& state) {
  const auto limit = threadLimit(state);
  const Multiplier multiplier(stiffness());
  DoubleVec x = load(), y = x;
  for (auto _ : state) benchmark::DoNotOptimize(multiplier.multiplyAndDot(x, y, x));
  state.counters["matrix_bytes"] = benchmark::Counter(static_cast<double>(multiplier.bytes()),
                                                      benchmark::Counter::kIsIterationInvariantRate,
                                                      benchmark::Counter::kIs1000);
}
BENCHMARK(solverProduct)->Apply(oneAndEightThreads);

/// The yardstick for the products on many threads: a pass on the same parallel loops that only
/// reads, over as many bytes as the matrix's entries.
void readAlone(benchmark::State& state) {
  const auto limit = threadLimit(state);
  const std::vector<double> v(sizeof(SparseEntry) * stiffness().nnonzeros() / sizeof(double), 1);
  std::vector<std::size_t> starts;
  for (std::size_t k = 0; k <= maxSumBlocks; ++k) starts.push_back(k * v.size() / maxSumBlocks);
  const RowPartition blocks(std::move(starts));
  for (auto _ : state) {
    blocks.forBlocks([&](std::size_t k) {
      std::array<double, 8> lanes{};
      for (std::size_t i = blocks.firstRow(k); i + lanes.size() <= blocks.firstRow(k + 1);
           i += lanes.size()) {
        for (std::size_t lane = 0; lane < lanes.size(); ++lane) lanes[lane] += v[i + lane];
      }
      benchmark::DoNotOptimize(lanes);
    });
  }
  state.counters["bytes"] = benchmark::Counter(static_cast<double>(v.size() * sizeof(double)),
                                               benchmark::Counter::kIsIterationInvariantRate,
                                               benchmark::Counter::kIs1000);
}
BENCHMARK(readAlone)->Apply(oneAndEightThreads);

/// The time of one iteration.
template <class Core>
void cgIteration(benchmark::State& state) {
  constexpr int iterations = 200;
  const auto limit = threadLimit(state);
  const Core M(stiffness());
  const DoubleVec b = load();
  while (state.KeepRunningBatch(iterations)) {
    DoubleVec x(b.size());
    bool converged = true;
    try {
      solveCG(stiffness(), b, M, iterations, 0, x);
    } catch (const ErrConvergenceFailure&) {
      converged = false;
    }
    if (converged) state.SkipWithError("converged early");
  }
}
BENCHMARK(cgIteration<DiagPreconditionerCore>)->Apply(oneAndEightThreads);
BENCHMARK(cgIteration<ILUPreconditionerCore>)->Apply(oneAndEightThreads);

template <class Core>
void factorization(benchmark::State& state) {
  const SparseMat& A = stiffness();
  for (auto _ : state) const Core M(A);
}
BENCHMARK(factorization<ICPreconditionerCore>)->Unit(benchmark::kMillisecond);
BENCHMARK(factorization<ILUPreconditionerCore>)->Unit(benchmark::kMillisecond);

/// One dot product, one axpy and one scaling, on vectors as long as a heat system of a 20³ mesh,
/// and as an elastic one of a 20³ and a 40³ mesh.
void vectorRoutines(benchmark::State& state) {
  DoubleVec x(state.range()), y(state.range());
  std::iota(x.begin(), x.end(), 0);
  std::ranges::fill(y, 1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(dot(x, y));
    axpy(0.5, x, y);
    scale(0.25, y);
  }
}
BENCHMARK(vectorRoutines)->Arg(10'000)->Arg(60'000)->Arg(725'000);

/// Diagonally dominant, so that LU picks no pivot but the diagonal's and every size has the same
/// work for its size.
SmallMatrix denseMatrix(int n) {
  SmallMatrix m(n);
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) m(i, j) = i == j ? n : 1.0 / (1 + i + 2 * j);
  }
  return m;
}

/// A product of two and one of a matrix and a vector.
void smallProducts(benchmark::State& state) {
  const int n = static_cast<int>(state.range());
  const SmallMatrix a = denseMatrix(n), b = denseMatrix(n);
  const DoubleVec v(n, 1);
  for (auto _ : state) {
    benchmark::DoNotOptimize((a * b).entries().data());
    benchmark::DoNotOptimize((a * v).data());
  }
}
BENCHMARK(smallProducts)->Arg(3)->Arg(6)->Arg(10)->Arg(30);

/// LU with one right-hand side; from 100 on, as the direct solver takes a whole system.
void denseSolve(benchmark::State& state) {
  const int n = static_cast<int>(state.range());
  const SmallMatrix m = denseMatrix(n);
  const SmallMatrix rhs(n, 1);
  for (auto _ : state) {
    SmallMatrix factors = m, x = rhs;
    benchmark::DoNotOptimize(factors.solve(x));
  }
}
BENCHMARK(denseSolve)->Arg(3)->Arg(6)->Arg(10)->Arg(30)->Arg(100)->Arg(300)->Arg(1000);

void symmetricInverse(benchmark::State& state) {
  const int n = static_cast<int>(state.range());
  const SmallMatrix m = denseMatrix(n);
  for (auto _ : state) {
    SmallMatrix inverse = m;
    benchmark::DoNotOptimize(inverse.symmetric_invert());
  }
}
BENCHMARK(symmetricInverse)->Arg(3)->Arg(6)->Arg(10);

}  // namespace
}  // namespace zem
