/*
 * Checks the 3 by 3 matrix, partly at compile time, and then the matrix of free size through its
 * products, its two solvers and its refusals. Small whole numbers keep most results exact, so they
 * are compared for equality; a tolerance appears only where a root, an angle or a division by 11
 * brings rounding. fromRows builds operands in reading order, while entries() shows the order in
 * memory.
 */
#include <numbers>

#include "common/runtime/zemerror.h"
#include "common/values/matrix3.h"
#include "common/values/smallmatrix.h"
#include "support/expecterror.h"

namespace zem {
namespace {

constexpr Matrix3 unimodular({1, 2, 3}, {0, 1, 4}, {5, 6, 0});
static_assert(std::is_trivially_copyable_v<Matrix3>);
static_assert(unimodular.determinant() == 1 && unimodular.trace() == 2);
static_assert(unimodular.inverse() == Matrix3({-24, 18, 5}, {20, -15, -4}, {-5, 4, 1}));
static_assert((2 * unimodular).inverse() * unimodular == 0.5 * Matrix3::identity());
static_assert(unimodular * Coord3D(1, 10, 100) == Coord3D(321, 410, 65));
// The outer product has a single 1, in row 0 and column 1, so multiplying by it moves the first
// column (1, 0, 5) into the second.
static_assert(unimodular * outer({1, 0, 0}, {0, 1, 0}) == outer({1, 0, 5}, {0, 1, 0}));

TEST(Matrix3, AThirdOfATurnAboutTheDiagonalPermutesTheAxes) {
  const Matrix3 turn = rotateAboutAxis(2 * std::numbers::pi / 3, Coord3D(1, 1, 1) / std::sqrt(3));
  EXPECT_LT(norm(turn * Coord3D(1, 2, 3) - Coord3D(3, 1, 2)), 1e-14);
  EXPECT_EQ(rotateAboutAxis(0, {1, 2, 3}), Matrix3::identity());
}

SmallMatrix fromRows(const std::vector<DoubleVec>& rows) {
  SmallMatrix m(std::ssize(rows), std::ssize(rows[0]));
  for (int i = 0; i < m.rows(); ++i) {
    for (int j = 0; j < m.cols(); ++j) m(i, j) = rows[i][j];
  }
  return m;
}

TEST(SmallMatrix, IsStoredByColumnsAndPrintedByRows) {
  SmallMatrix m = fromRows({{1, 2}, {3, 4}});
  // Memory holds the columns 1, 3 and 2, 4; the shorter vector reaches only the first two entries.
  EXPECT_EQ(DoubleVec({10, 20}) + m, DoubleVec({11, 23, 2, 4}));
  m.transpose();
  // Resizing keeps the flat order, not the positions: the transposed matrix lies in memory as 1,
  // 2, 3, 4, which now fills a column of three and starts the next.
  m.resize(3, 2);
  EXPECT_EQ(to_string(m), "\n 1 4\n 2 0\n 3 0");
}

TEST(SmallMatrix, Products) {
  const SmallMatrix a = fromRows({{1, 2, 3}, {4, 5, 6}}), b = fromRows({{1, 0}, {0, 1}, {2, -1}});
  EXPECT_EQ(to_string(a * b), "\n 7 -1\n 16 -1");
  EXPECT_EQ(a * DoubleVec({1, 10, 100}), DoubleVec({321, 654}));
  EXPECT_EQ(b * a * Coord3D(1, 10, 100), Coord3D(321, 654, -12));
  EXPECT_EQ((a * 3 - a + a).entries(), 3 * a.entries());
}

TEST(SmallMatrix, SolvesWithPivoting) {
  // The zero in the corner cannot be a pivot, so rows must be exchanged. The first column means 2y
  // = 4 and 4x + y = 6, so x = 1 and y = 2. The answer replaces rhs, which the failed solve must
  // therefore leave unchanged.
  SmallMatrix m = fromRows({{0, 2}, {4, 1}}), rhs = fromRows({{4, 2}, {6, -3}});
  EXPECT_EQ(SmallMatrix(2).solve(rhs), 1);
  EXPECT_EQ(m.solve(rhs), 0);
  EXPECT_EQ(to_string(rhs), "\n 1 -1\n 2 1");
}

TEST(SmallMatrix, InvertsFromTheUpperTriangle) {
  // The 99 below the diagonal must be ignored: the matrix counts as 4, 1, 1, 3 with determinant
  // 11, and both triangles of the inverse are filled.
  SmallMatrix m = fromRows({{4, 1}, {99, 3}});
  EXPECT_EQ(m.symmetric_invert(), 0);
  EXPECT_LT((m.entries() - DoubleVec({3, -1, -1, 4}) / 11).norm(), 1e-15);
  EXPECT_ERROR((void)SmallMatrix(1).symmetric_invert(), ErrProgrammingError,
               "Return code 1 attempting to factor 1 by 1 SmallMatrix.");
}

TEST(SmallMatrix, MayBeEmpty) {
  SmallMatrix none, noRows(0, 2), noColumns(2, 0);
  testing::internal::CaptureStdout();  // where LAPACK complains
  EXPECT_EQ(none.solve(noRows), 0);
  EXPECT_EQ(none.symmetric_invert(), 0);
  EXPECT_EQ((noColumns * noRows).entries(), DoubleVec(4));
  EXPECT_EQ(noRows * DoubleVec(2), DoubleVec());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(SmallMatrix, RefusesWrongShapes) {
  SmallMatrix wide(2, 3), tall(3, 2), square(2);
  EXPECT_ERROR(wide += tall, ErrProgrammingError, "Expected a 2 by 3 SmallMatrix, not 3 by 2.");
  // The product of the two sizes is +1, so a check of the product alone would let them pass.
  EXPECT_ERROR(wide.resize(-1, -1), ErrProgrammingError, "Negative size: -1");
  EXPECT_THROW(wide * wide, ErrProgrammingError);
  EXPECT_THROW(wide * DoubleVec(2), ErrProgrammingError);
  EXPECT_THROW(wide * Coord3D(), ErrProgrammingError);
  EXPECT_THROW(wide.transpose(), ErrProgrammingError);
  EXPECT_THROW((void)wide.solve(square), ErrProgrammingError);
  EXPECT_THROW((void)square.solve(tall), ErrProgrammingError);
  // The shapes agree here; what is refused is one object as both matrix and right-hand side.
  EXPECT_THROW((void)square.solve(square), ErrProgrammingError);
  EXPECT_THROW(wide.at(2, 0), ErrBadIndex);
}

}  // namespace
}  // namespace zem
