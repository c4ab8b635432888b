/*
 * Runs SmallSparseMatrix beside a plain map that has an entry for each position written, and
 * checks that the sums and resets of SmallSystem keep track of which parts were touched. A written
 * zero counts as marked, so the map keeps zeros too. Values are compared exactly, which makes the
 * order of the additions matter.
 */
#include "engine/physics/smallsystem.h"

#include <map>
#include <random>

#include <gtest/gtest.h>

#include "common/runtime/zemerror.h"

namespace zem {
namespace {

using Entries = std::map<std::pair<int, int>, double>;

// Reads the marks in both ways, through forEachMarked and through nonzero, and asks that unmarked
// entries read as zero.
void expectHolds(const SmallSparseMatrix& m, const Entries& model) {
  Entries marked;
  for (int i = 0; i < m.rows(); ++i) {
    m.forEachMarked(i, [&](int j, double x) { marked[{i, j}] = x; });
    for (int j = 0; j < m.cols(); ++j) {
      EXPECT_EQ(m.nonzero(i, j), model.contains({i, j}));
      EXPECT_TRUE(m.nonzero(i, j) || m(i, j) == 0);
    }
  }
  EXPECT_EQ(marked, model);
  EXPECT_EQ(m.empty(), model.empty());
}

TEST(SmallSparseMatrix, MarksJustWhatWasWrittenInEveryShapeOfOneBuffer) {
  std::mt19937 random(1);
  SmallSparseMatrix m;
  // The widths grow and shrink around 64 in the same matrix, so values or marks left by an earlier
  // shape would show after reset.
  for (const int cols : {30, 140, 64, 3, 65}) {
    m.reset(2, cols);
    Entries model;
    expectHolds(m, model);
    for (int step = 0; step < 8; ++step) {
      // The first block starts at column 62 if it fits, so at width 140 it covers 62 to 64 and
      // crosses a word of marks. Later starts stay at or below cols - 3, which leaves room for
      // three columns.
      const int j = step == 0 ? std::min(62, cols - 3) : random() % (cols - 2);
      if (step % 3 == 0) {
        m.addColumns(j, std::array{Coord3D(0, 1, 2), Coord3D(3, 4, 5)});
        for (int k = 0; k < 6; ++k) model[{k / 3, j + k % 3}] += k;
      } else if (step % 3 == 1) {
        m.addColumn(j, std::array{7.0, 0.0});
        model[{0, j}] += 7, model[{1, j}] += 0;
      } else {
        m(1, j) += 9, model[{1, j}] += 9;
      }
      expectHolds(m, model);
    }

    // Three nodes, so that rows go both in pairs and alone, of two components. The factors are
    // not binary fractions, so that the bits show the order of the sums, and a fused
    // multiply-add, at whatever vector width the machine runs the product.
    constexpr std::array<std::array<int, 2>, 2> sources{{{1, 0}, {0, 1}}};
    constexpr std::array<std::array<double, 2>, 3> factors{{{0.2, -1.1}, {0.3, 3.7}, {-4.1, 0.9}}};
    SmallSparseMatrix sum(6, cols);
    sum.addRows<2>(m, sources, factors);
    Entries combined;
    for (int n = 0; n < 3; ++n) {
      for (int i = 0; i < 2; ++i) {
        for (int k = 0; k < 2; ++k) {
          for (const auto& [at, x] : model) {
            // Row 2 of the sum, for example, is 0.3 times row 1 of m plus 3.7 times row 0, added
            // in that order.
            if (at.first == sources[i][k]) combined[{2 * n + i, at.second}] += factors[n][k] * x;
          }
        }
      }
    }
    expectHolds(sum, combined);

    // Marking leaves the values as they are, so the model adds only zeros.
    m.markColumns(1, cols - 1);
    for (int j = 1; j < cols; ++j) model[{0, j}] += 0, model[{1, j}] += 0;
    expectHolds(m, model);
  }
}

TEST(SmallSystem, SumsAndResets) {
  SmallSystem sum(3, 12), term(3, 12);
  term.damping(1, 2) = 1.5;
  term.offset_vector_element(2) = 4;
  // Asking for the vector for writing is enough to make it count as present, though it holds
  // zeros.
  term.fluxVector();
  (sum += term) += term;
  expectHolds(sum.damping, {{{1, 2}, 3}});
  // Read through const, since the other overload would itself mark the offset as present.
  EXPECT_EQ(std::as_const(sum).offsetVector()[2], 8);
  EXPECT_FALSE(sum.flux_empty() || sum.offset_empty());
  // The refused index must not mark the force as present, which the next line checks.
  EXPECT_THROW(sum.force_vector_element(3), ErrBadIndex);
  EXPECT_TRUE(sum.force_empty() && sum.stiffness.empty());
  EXPECT_THROW(sum += SmallSystem(3, 4), ErrProgrammingError);

  sum.reset();
  expectHolds(sum.damping, {});
  EXPECT_TRUE(sum.flux_empty() && sum.offset_empty());
  // The 8 from before the reset must not come back when the vector is asked for again.
  EXPECT_EQ(sum.offsetVector()[2], 0);
}

}  // namespace
}  // namespace zem
