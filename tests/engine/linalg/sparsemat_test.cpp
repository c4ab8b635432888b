/*
 * Checks sparse matrices by running the same operations on a SparseMat and on a plain map from
 * position to summed value, then comparing the two. The fixture draws a pair of matrices and their
 * maps from one seeded generator, and the parameterized tests go on drawing from it for their
 * maps, patterns and fills. Each of them works out the expected map by simple loops and hands it
 * with the result to a common check, or compares vectors and dense forms. The remaining tests use
 * small fixed matrices for exact messages, refused input, operands that are also targets,
 * triangular solves and iterators, and one long matrix for scaling on several threads.
 */
#include "engine/linalg/sparsemat.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <random>
#include <set>

#include "engine/linalg/matrices.h"
#include "engine/linalg/sparsematiterator.h"
#include "support/expecterror.h"

namespace zem {
namespace {

/// Knows stored zeros from empty places. Its values are small whole numbers, so sums are exact.
using Model = std::map<std::pair<int, int>, double>;

// Adds up entries that share a position, so an unconsolidated matrix can be compared with the
// model too. An entry of value 0 still creates a key in the map, so a stored zero missing on
// either side fails the comparison.
void expectHolds(const SparseMat& A, const Model& model) {
  Model held;
  std::vector<std::pair<int, int>> positions;
  A.forEachEntry([&](int i, int j, double value) {
    held[{i, j}] += value;
    positions.emplace_back(i, j);
  });
  EXPECT_EQ(held, model);
  // Counts stored entries, not distinct positions: two insertions at one place count as 2 until
  // they are consolidated.
  EXPECT_EQ(A.nnonzeros(), positions.size());
  // Consolidated means strictly increasing by row, then column. The search looks for a neighbour
  // pair with first >= second, so it catches both wrong order and duplicates.
  if (A.consolidated()) {
    EXPECT_EQ(std::ranges::adjacent_find(positions, std::greater_equal()), positions.end());
  }
  // Runs from -1 to well past the last row and column, because the queries must answer false for
  // indices outside the matrix.
  for (int k = -1; k <= A.nrows() + A.ncols(); ++k) {
    EXPECT_EQ(A.is_nonempty_row(k), std::ranges::count(positions, k, &Model::key_type::first) > 0);
    EXPECT_EQ(A.is_nonempty_col(k), std::ranges::count(positions, k, &Model::key_type::second) > 0);
  }
}

/// For each seed, two matrices made by a random run of insertions, blocks of them and
/// consolidations.
class RandomMatrices : public testing::TestWithParam<int> {
protected:
  static constexpr int nrows = 7, ncols = 11;

  // Gives 0 to n - 1. n must be positive, since the remainder by 0 is undefined; callers with a
  // possibly empty range have to check first.
  int below(int n) { return random_() % n; }

  std::vector<int> indices(int count, int limit) {
    std::vector<int> result(count);
    for (int& index : result) index = below(limit);
    return result;
  }

  /// The entries of a dense block of rows and columns, some of them repeated, row by row.
  void insertRandomBlock(SparseMat& matrix, Model& model) {
    // Up to 3 rows and 6 columns. Either list may be empty, and then nothing is inserted.
    const auto rows = indices(below(4), nrows), columns = indices(below(7), ncols);
    for (const int i : rows) {
      for (const int j : columns) {
        // Values run from -3 to 3, so zeros get stored and repeated places can cancel to 0. The
        // model keeps a key in both cases.
        const int value = below(7) - 3;
        matrix.insert(i, j, value);
        model[{i, j}] += value;
      }
    }
  }

  // Takes up to 29 steps: one in five consolidates, one in five inserts a block, the rest insert
  // single entries. The result may be empty, and is often left unconsolidated, so tests that need
  // sorted entries must consolidate or clone it.
  SparseMat randomMatrix(Model& model) {
    SparseMat matrix(nrows, ncols);
    for (int steps = below(30); steps > 0; --steps) {
      if (const int choice = below(5); choice == 0) {
        matrix.consolidate();
      } else if (choice == 1) {
        insertRandomBlock(matrix, model);
      } else {
        const int i = below(nrows), j = below(ncols), value = below(7) - 3;
        matrix.insert(i, j, value);
        model[{i, j}] += value;
      }
    }
    return matrix;
  }

  // Members are initialized in the order they are declared. The generator and both models must
  // stay above the matrices, whose initializers draw from the one and write into the others.
  std::mt19937 random_{static_cast<unsigned>(GetParam())};
  Model a, b;
  SparseMat A = randomMatrix(a), B = randomMatrix(b);
};

// The seed fixes the whole sequence of draws, so a failing case repeats under the same parameter.
INSTANTIATE_TEST_SUITE_P(Seeds, RandomMatrices, testing::Range(0, 40));

TEST_P(RandomMatrices, CopiesAndSelections) {
  // Rows map to 0, 1, 2 or -1, and columns to 0 through 4 or -1, where -1 leaves the row or column
  // out. Several rows can share a target, so selected entries are added up, while transposing is
  // one to one and can assign.
  std::vector<int> rows = indices(nrows, 4), columns = indices(ncols, 6);
  std::ranges::replace(rows, 3, -1);
  std::ranges::replace(columns, 5, -1);
  Model transposed, selected;
  for (const auto& [at, value] : a) {
    const auto [i, j] = at;
    transposed[{j, i}] = value;
    if (rows[i] >= 0 && columns[j] >= 0) selected[{rows[i], columns[j]}] += value;
  }
  const SparseMat clone = A.clone(), part(A, mapOf(rows, 3), mapOf(columns, 5));
  expectHolds(A, a);
  expectHolds(clone, a);
  expectHolds(A.transpose(), transposed);
  expectHolds(part, selected);
  EXPECT_TRUE(clone.consolidated() && part.consolidated());
  // Transposing keeps the state: an unconsolidated matrix gives an unconsolidated transpose.
  EXPECT_EQ(A.transpose().consolidated(), A.consolidated());
  EXPECT_EQ(std::pair(part.nrows(), part.ncols()), std::pair(3, 5));
}

TEST_P(RandomMatrices, ViewsReadTheMatrixWhereItIsUntilTheyChange) {
  A.consolidate();
  // Rows and columns kept in their order, every third left out; and columns that change places.
  std::vector<int> rows(nrows, -1), columns(ncols, -1), swapped(ncols);
  int nkept = 0, ncolumns = 0;
  // Kept rows get rising numbers, so their order is unchanged. For example, keeping rows 0, 2 and
  // 3 of the first four gives 0, -1, 1, 2.
  for (int i = 0; i < nrows; ++i) rows[i] = below(3) ? nkept++ : -1;
  for (int j = 0; j < ncols; ++j) columns[j] = below(3) ? ncolumns++ : -1;
  // Flipping the lowest bit exchanges 0 with 1, 2 with 3, and so on. With 11 columns, 10 would
  // become 11, which is out of range, so it stays in place.
  for (int j = 0; j < ncols; ++j) swapped[j] = (j ^ 1) < ncols ? j ^ 1 : j;
  const DoFMap rowmap = mapOf(rows, nkept), colmap = mapOf(columns, ncolumns);

  SparseMat view = SparseMat::view(A, rowmap, colmap);
  const SparseMat copy(A, rowmap, colmap);
  ASSERT_TRUE(view.viewed());
  // The view reads A's own storage, so A counts as shared until the view gives that up.
  EXPECT_TRUE(A.shared());
  EXPECT_EQ(std::tuple(view.nrows(), view.ncols(), view.nnonzeros()),
            std::tuple(copy.nrows(), copy.ncols(), copy.nnonzeros()));
  for (int i = 0; i < view.nrows(); ++i) {
    std::vector<SparseEntry> inPlace;
    view.forEachInRow(i, [&](int j, double value) { inPlace.push_back({j, value}); });
    EXPECT_TRUE(std::ranges::equal(inPlace, copy.row(i), [](const auto& p, const auto& q) {
      return p.column == q.column && p.value == q.value;
    }));
  }
  EXPECT_EQ(view * sampleVector(ncolumns), copy * sampleVector(ncolumns));
  for (int j = 0; j < ncolumns + 1; ++j)
    EXPECT_EQ(view.is_nonempty_col(j), copy.is_nonempty_col(j));
  EXPECT_EQ(dense(view), dense(copy));

  // Writing to the view must first give it entries of its own: A keeps its values and is no longer
  // shared afterwards.
  view *= 2;
  expectHolds(A, a);
  EXPECT_FALSE(A.shared());
  EXPECT_EQ(dense(view), dense(copy * 2));
  // Row numbers out of order cannot be read in place, so the result is not a view. For exchanged
  // columns, only the contents are checked.
  EXPECT_FALSE(SparseMat::view(A, mapOf(swapped, ncols), colmap).viewed());
  EXPECT_EQ(dense(SparseMat::view(A, rowmap, mapOf(swapped, ncols))),
            dense(SparseMat(A, rowmap, mapOf(swapped, ncols))));
}

TEST_P(RandomMatrices, SumsAndTilesAlsoOfOneMatrixWithItself) {
  Model sum, tiled = b;
  // A += A doubles A, and the later factor -2 makes that -4 times the original values.
  for (const auto& [at, value] : a) sum[at] += -4 * value;
  for (const auto& [at, value] : b) {
    sum[at] += 5 * value;
    // Reads from b, not from the growing map, because tiling B into itself must add only the
    // entries it had before. An entry at (6, 10) lands at (7, 12), so the matrix also has to grow.
    tiled[{at.first + 1, at.second + 2}] += value;
  }
  EXPECT_TRUE((A += A).consolidated());
  expectHolds((A * -2).add(5, B), sum);
  B.tile(1, 2, B);
  expectHolds(B, tiled);
}

/// Random items of an assembly into a fill of fixed shape: each touches a few groups of rows and a
/// few columns, some of them outside the matrix.
TEST_P(RandomMatrices, AFillOfFixedShapeHasEachGroupsColumnsAndStoresOnlyWhatWasAdded) {
  constexpr int ngroups = 4;
  // Group numbers run from 0 to 3, and the drawn value 4 becomes -1, a row that belongs to no
  // group and has no places.
  std::vector<int> rowGroups = indices(nrows, ngroups + 1);
  std::ranges::replace(rowGroups, ngroups, -1);
  Incidence items;
  std::vector<std::set<int>> expected(ngroups);
  for (int k = below(6); k > 0; --k) {
    const std::vector<int> groups = indices(below(3) + 1, ngroups);
    std::vector<int> columns = indices(below(5), ncols + 1);
    std::ranges::replace(columns, ncols, -1);
    items.add(groups, columns);
    // Each group of an item gets all the item's columns. The sets sort them and drop repeats, as
    // the pattern must; the -1 for outside columns is erased before comparing.
    for (const int g : groups) expected[g].insert(columns.begin(), columns.end());
  }
  const SparsityPattern pattern(rowGroups, ngroups, items);
  std::size_t size = 0;
  for (int g = 0; g < ngroups; ++g) {
    expected[g].erase(-1);
    EXPECT_TRUE(std::ranges::equal(pattern.columns(g), expected[g])) << "group " << g;
  }
  for (int i = 0; i < nrows; ++i) {
    // A row starts where the lengths of all earlier rows end. Rows without a group add nothing, so
    // they start at the same place as the next row.
    EXPECT_EQ(pattern.rowStart(i), size);
    size += rowGroups[i] < 0 ? 0 : expected[rowGroups[i]].size();
  }
  EXPECT_EQ(pattern.size(), size);

  // Twice into one matrix, which takes over the storage of the first fill the second time.
  for (int round = 0; round < 2; ++round) {
    // The model starts empty each round, so values left over from the first fill would show up as
    // a mismatch in the second.
    Model model;
    A.beginFill(pattern);
    for (int steps = below(20); steps > 0; --steps) {
      const int i = below(nrows);
      // Rows without places are skipped, since below(0) would divide by zero.
      if (pattern.rowLength(i) == 0) continue;
      const int place = below(static_cast<int>(pattern.rowLength(i)));
      const int value = below(7) - 3;
      A.fillRow(i).addAt(place, value);
      // A place is a position in the group's column list, not a column number: with columns 2, 5
      // and 9, place 1 is column 5. Adding 0 still makes the place a stored entry.
      model[{i, pattern.columns(rowGroups[i])[place]}] += value;
    }
    A.endFill();
    expectHolds(A, model);
    EXPECT_TRUE(A.consolidated());
    // After the fill, the size comes from the entries stored, not from the pattern: entries at (1,
    // 4) and (3, 2) give 4 x 5. The map is sorted by row, so its last key has the highest row, but
    // the highest column needs a scan.
    const int nrows = model.empty() ? 0 : std::prev(model.end())->first.first + 1;
    int ncols = 0;
    for (const auto& [at, value] : model) ncols = std::max(ncols, at.second + 1);
    EXPECT_EQ(std::pair(A.nrows(), A.ncols()), std::pair(nrows, ncols));
  }
}

TEST_P(RandomMatrices, MatrixProduct) {
  Model product;  // The inner sizes differ: A's last columns meet nothing.
  for (const auto& [left, x] : a) {
    for (const auto& [right, y] : b) {
      if (left.second == right.first) product[{left.first, right.second}] += x * y;
    }
  }
  // The product refuses unconsolidated operands, and cloning supplies consolidated ones.
  const SparseMat C = A.clone() * B.clone();
  EXPECT_TRUE(C.consolidated());
  expectHolds(C, product);
}

TEST_P(RandomMatrices, VectorProductsAndNorm) {
  const DoubleVec x = sampleVector(ncols), y = sampleVector(nrows);
  DoubleVec Ax(nrows), Aty(ncols), column(nrows);
  double squares = 0;
  for (const auto& [at, value] : a) {
    const auto [i, j] = at;
    Ax[i] += value * x[j];
    Aty[j] += value * y[i];
    if (j == 2) column[i] = value;
    squares += value * value;
  }
  EXPECT_EQ(A * x, Ax);
  EXPECT_EQ(A.trans_mult(y), Aty);
  EXPECT_EQ(A.inefficient_get_column(2), column);
  // Squares must be taken of summed entries: 2 and -2 at one place count as 0, not 8. The clone
  // has them summed already.
  EXPECT_EQ(A.clone().norm(), std::sqrt(squares));
}

/// The fill of a vector field on a chain of nodes, each coupled to the next few: rows in triples of
/// 3 x 3 blocks, and enough of them for products and scaling to run on several threads.
SparseMat longChainFill() {
  constexpr int nodes = 1500, reach = 8;
  std::vector<int> rowGroups;
  Incidence items;
  for (int n = 0; n < nodes; ++n) {
    rowGroups.insert(rowGroups.end(), {n, n, n});
    std::vector<int> groups, columns;
    // Groups and columns both cover nodes n to n + 7, cut off at the chain's end. A node in the
    // middle is thus coupled to 7 on either side, which gives its rows 15 * 3 = 45 columns.
    for (int m = n; m < std::min(n + reach, nodes); ++m) {
      groups.push_back(m);
      columns.insert(columns.end(), {3 * m, 3 * m + 1, 3 * m + 2});
    }
    items.add(groups, columns);
  }
  const SparsityPattern pattern(rowGroups, nodes, items);
  SparseMat A;
  A.beginFill(pattern);
  for (int i = 0; i < pattern.nrows(); ++i) {
    // Every place is written, also where the value is 0, so each one becomes a stored entry.
    for (std::size_t k = 0; k < pattern.rowLength(i); ++k) A.fillRow(i).addAt(k, i % 7 + k % 5);
  }
  A.endFill();
  return A;
}

TEST(SparseMat, ScalingOnAllCoresMakesAViewOrBlocksRowsOfItsOwnFirst) {
  SparseMat blocks = longChainFill();
  // These two conditions make the test meaningful: rows still in blocks, and more than four grains
  // of them. If either stops holding, the chain above needs changing.
  ASSERT_FALSE(blocks.packedRows());
  ASSERT_LT(blocks.rowGrain() * 4, static_cast<std::size_t>(blocks.nrows()));
  const SparseMat copy = blocks.clone();
  std::vector<int> kept(blocks.nrows());
  // Maps every index to itself, so the view covers the whole matrix and scaling it in place would
  // damage the original.
  std::iota(kept.begin(), kept.end(), 0);
  const DoFMap all = mapOf(kept, blocks.nrows());
  SparseMat view = SparseMat::view(blocks, all, all);
  ASSERT_TRUE(view.viewed());

  view *= 2;
  EXPECT_EQ(dense(view), dense(copy * 2));
  EXPECT_EQ(dense(blocks), dense(copy));
  blocks *= 3;
  EXPECT_EQ(dense(blocks), dense(copy * 3));
}

TEST(SparseMat, InsertionAppendsAndConsolidationKeepsZeroSums) {
  SparseMat A(2, 2);
  // Copying a SparseMat shares its storage. Insertions and consolidation through A therefore show
  // up in this const copy, while clone() makes a separate matrix.
  const SparseMat sharer = A;
  EXPECT_EQ(to_string(A), "<empty 2x2 SparseMatCore>");
  // Inserting outside the current size enlarges the matrix: (5, 7) turns 2 x 2 into 6 x 8.
  A.insert(5, 7, 2);
  A.insert(5, 1, 0.5);
  A.insert(5, 7, -2);
  EXPECT_EQ(to_string(sharer), "6x8 SparseMatCore\n     5 7 2\n     5 1 0.5\n     5 7 -2\n");
  EXPECT_FALSE(A.consolidated() || A.unique_indices());
  A.consolidate();
  EXPECT_EQ(to_string(sharer), "6x8 SparseMatCore\n     5 1 0.5\n     5 7 0\n");
  EXPECT_TRUE(A.consolidated() && A.unique_indices());
  EXPECT_FALSE(identityMatrix(3).consolidated());
  EXPECT_EQ(dense(mistakenIdentityMatrix(2)), (Rows{{-1, 0}, {0, -1}}));
}

TEST(SparseMat, AxpyMayOverwriteItsOperand) {
  const SparseMat A = sparse({{1, 2}, {3, 4}});
  DoubleVec x{1, 1}, y = x;
  // A * {1, 1} is {3, 7}, so x becomes {1 + 2 * 3, 1 + 2 * 7}. Writing x[0] = 7 before the second
  // row is read would give 1 + 2 * (3 * 7 + 4) = 51 instead of 15.
  A.axpy(2, x, x);
  A.axpy_trans(2, y, y);
  EXPECT_EQ(x, (DoubleVec{7, 15}));
  EXPECT_EQ(y, (DoubleVec{9, 13}));
}

TEST(SparseMat, RefusesBadSizes) {
  SparseMat A(3, 4);
  DoubleVec x(3);
  EXPECT_ERROR(A.axpy(1, x, x), ErrProgrammingError,
               "Incompatible sizes in SparseMatCore::axpy! [3x4] * [3] + [3]");
  EXPECT_THROW(A.axpy_trans(1, x, x), ErrProgrammingError);
  EXPECT_THROW(SparseMat(-1, 2), ErrProgrammingError);
  EXPECT_THROW(SparseMat(A, mapOf({0, 1, 2}, 3), mapOf({0, 1, 2}, 3)), ErrProgrammingError);
  // A refused insertion must leave the matrix as it was, still consolidated. The failing product
  // below is therefore due to the identity matrix, which is built unconsolidated.
  EXPECT_THROW(A.insert(0, -1, 1), ErrBadIndex);
  EXPECT_TRUE(A.consolidated());
  EXPECT_ERROR(A * identityMatrix(4), ErrProgrammingError,
               "Attempt to multiply unconsolidated SparseMats!");
}

TEST(SparseMat, Symmetry) {
  SparseMat A = sparse({{0, 1}, {0.5, 0}});
  testing::internal::CaptureStderr();
  EXPECT_FALSE(A.is_symmetric(1e-8));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Matrix is not symmetric: (0,1)=1 (1,0)=0.5 difference=0.5\n");
  // Adds to the 0.5 already at (1, 0), giving 1 + 1e-12 against 1, so the check has to add up
  // duplicates.
  A.insert(1, 0, 0.5 + 1e-12);
  EXPECT_TRUE(A.is_symmetric(1e-8));
  // Scaled up, the difference is about 1e-3, far above 1e-8. It passes only because the tolerance
  // is relative to the size of the entries.
  EXPECT_TRUE((1e9 * A).is_symmetric(1e-8));
  EXPECT_FALSE(sparse({{1, 1}, {0, 1}}).is_symmetric(1e-8));
  EXPECT_FALSE(sparse({{1, 1}}).is_symmetric(1e-8));
}

TEST(TriangularSolves, UndoTheProductAlsoInPlace) {
  const SparseMat strict = sparse({{0, 0, 0}, {3, 0, 0}, {-1, 5, 0}});
  const SparseMat L = sparse({{2, 0, 0}, {3, -4, 0}, {-1, 5, 8}}), U = L.transpose();
  const SparseMat unit = identityMatrix(3) += strict;
  // The flag tells whether diagonal entries are allowed: L has them and passes only with true,
  // while the strict matrix passes with false.
  EXPECT_TRUE(L.is_lower_triangular(true) && strict.is_lower_triangular(false));
  EXPECT_TRUE(U.is_upper_triangular(true) && strict.transpose().is_upper_triangular(false));
  EXPECT_FALSE(L.is_lower_triangular(false) || L.is_upper_triangular(true));
  EXPECT_FALSE(U.is_upper_triangular(false) || U.is_lower_triangular(true));

  // Each row pairs a solver with the matrix it is given and the one whose system it must solve.
  // The unitd solvers get no stored diagonal and take it as ones.
  const struct {
    decltype(&SparseMat::solve_lower_triangle) solve;
    SparseMat stored, meant;
  } cases[] = {
      {&SparseMat::solve_lower_triangle, L, L},
      {&SparseMat::solve_lower_triangle_trans, L, U},
      {&SparseMat::solve_upper_triangle, U, U},
      {&SparseMat::solve_upper_triangle_trans, U, L},
      {&SparseMat::solve_lower_triangle_unitd, strict, unit},
      {&SparseMat::solve_lower_triangle_trans_unitd, strict, unit.transpose()},
  };
  const DoubleVec answer = sampleVector(3);
  for (const auto& [solve, stored, meant] : cases) {
    // The first solve must overwrite the 99s in x and leave b alone, because the second solve
    // starts from the same b and writes its answer over it.
    DoubleVec b = meant * answer, x(3, 99.0);
    (stored.*solve)(b, x);
    (stored.*solve)(b, b);
    EXPECT_EQ(x, answer);
    EXPECT_EQ(b, answer);
  }
}

TEST(TriangularSolves, RefuseMissingDiagonalsAndBadSizes) {
  const SparseMat A = sparse({{0, 1}, {0, 0}});
  DoubleVec b{1, 1}, x(2), one(1), three{1, 2, 3};
  EXPECT_ERROR(A.solve_lower_triangle(b, x), ErrSetupError, "Zero divisor in solve_lower_triangle");
  EXPECT_ERROR(A.solve_upper_triangle(b, x), ErrSetupError,
               "Zero divisor in solve_upper_triangle!");
  EXPECT_ERROR(A.solve_upper_triangle_trans(b, x), ErrSetupError,
               "Zero divisor in solve_upper_triangle_trans!");
  EXPECT_ERROR(A.solve_lower_triangle_trans(b, x), ErrSetupError,
               "Zero divisor in solve_lower_triangle_trans!");
  EXPECT_ERROR(A.solve_lower_triangle_unitd(three, three), ErrProgrammingError,
               "SparseMatRowConstIterator row index out of range");
  EXPECT_THROW(A.solve_lower_triangle_unitd(b, one), ErrProgrammingError);
  EXPECT_THROW(A.solve_lower_triangle_trans_unitd(one, x), ErrProgrammingError);  // column 1
  // The vectors may be longer than the matrix here, and x grows from 2 to 3 elements. With 2 at
  // (1, 0), x[1] = 2 and x[0] = 1 - 2 * 2 = -3, while the third value passes through unchanged.
  sparse({{0, 0}, {2, 0}}).solve_lower_triangle_trans_unitd(three, x);
  EXPECT_EQ(x, (DoubleVec{-3, 2, 3}));
}

TEST(SparseIterators, SkipEmptyRowsWriteValuesAndPrint) {
  const SparseMat A = sparse({{0, 0}, {1, 0}, {0, 0}, {2, 3}});
  SparseMatIterator all(A);
  EXPECT_TRUE(all == SparseMatConstIterator(A));
  EXPECT_EQ(to_string(all), "SparseMatIterator(1,0)");
  // Two steps lead from (1,0) over (3,0) to (3,1), passing the empty row 2. The row iterator
  // starts at that entry, and stepping back puts the 7 at (3,0), which a new iterator then reads
  // from A.
  SparseMatRowIterator row(++ ++all);
  EXPECT_EQ(to_string(row), "SparseMatRowIterator(3,1)");
  (--row).setValue(7);
  EXPECT_EQ(SparseMatRowConstIterator(A, 3).value(), 7);
  // The first step already reaches the end, and the second must leave the iterator there.
  EXPECT_EQ(to_string(++ ++all), "SparseMatIterator(<done>)");
  EXPECT_EQ(to_string(SparseMatRowConstIterator(A, 2)), "SparseMatRowConstIterator(<done>)");
}

}  // namespace
}  // namespace zem
