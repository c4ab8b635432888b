/*
 * Checks the Jacobi, incomplete Cholesky and incomplete LU preconditioners: their factors, their
 * solves, and the matrices that they must refuse. The factorizations are multiplied out again and
 * held against the matrix, as dense rows. The last test is about diagnostics printed by a thread
 * that has been cancelled, which must not leave the shared error stream in a failed state.
 */
#include <functional>
#include <iostream>

#include "common/runtime/zemerror.h"
#include "engine/linalg/matrices.h"
#include "engine/linalg/preconditionerfactory.h"
#include "support/expecterror.h"
#include "support/worker.h"

namespace zem {
namespace {

/// An incomplete factorization M equals A wherever A has an entry, and applies M's inverse.
void expectFactorizationOf(const SparseMat& A, const auto& core) {
  const SparseMat M = core.unfactored();
  const Rows m = dense(M), a = dense(A);
  // Only positions that A stores are compared; elsewhere the product of the factors may differ.
  // Both sides are dense, where repeated entries have been summed.
  A.forEachEntry([&](int i, int j, double) { EXPECT_NEAR(m[i][j], a[i][j], 1e-13); });
  // The product must have entries outside the pattern; otherwise the factorization would be
  // complete and the test would show less.
  EXPECT_GT(M.nnonzeros(), A.clone().nnonzeros());

  const DoubleVec v = sampleVector(A.nrows());
  // M * v is solved for rather than A * v, since the core inverts M exactly but A only roughly.
  EXPECT_TRUE(near(core.solve(M * v), v, 1e-12));
  EXPECT_TRUE(near(core.trans_solve(M.trans_mult(v)), v, 1e-12));
}

/// Its rows overlap, unlike those of five-point differences, and it is not consolidated.
SparseMat wideStencil(double drift) {
  SparseMat A = gridMatrix(5, 5, drift) * gridMatrix(5, 5, drift);
  // Adds a second entry at each diagonal position, so the factorizations must sum repeats.
  A.tile(0, 0, identityMatrix(25));
  return A;
}

TEST(Preconditioners, IncompleteFactorizationsMatchOnThePattern) {
  // Without drift the product is symmetric and positive definite, as IC needs; with drift only ILU
  // applies.
  expectFactorizationOf(wideStencil(0), ICPreconditionerCore(wideStencil(0)));
  expectFactorizationOf(wideStencil(0.4), ILUPreconditionerCore(wideStencil(0.4)));
}

TEST(Preconditioners, FactorsAndTheSharingOfTheLowerOne) {
  // The 99 lies above the diagonal, which IC does not read. Its factor has 2 / 2 = 1 below the
  // diagonal and √(5 - 1) = 2 on it.
  const ICPreconditionerCore ic(sparse({{4, 99}, {2, 5}}));
  const ILUPreconditionerCore ilu(sparse({{4, 1}, {2, 3}}));
  EXPECT_EQ(dense(ic.lower()), (Rows{{2, 0}, {1, 2}}));
  // The multiplier is 2 / 4 = 0.5, which leaves 3 - 0.5 * 1 = 2.5.
  EXPECT_EQ(dense(ilu.upper()), (Rows{{4, 1}, {0, 2.5}}));
  ilu.lower() *= 4;
  ilu.upper() *= 4;
  // `lower()` shares the core's factor and `upper()` is a copy, so only the multiplier grows, from
  // 0.5 to 2: the second row becomes 2 * 4 = 8 and 2 * 1 + 2.5 = 4.5. The first row stays, as the
  // lower factor's unit diagonal is not scaled.
  EXPECT_EQ(dense(ilu.unfactored()), (Rows{{4, 1}, {8, 4.5}}));
}

TEST(Preconditioners, JacobiTakesTheFirstDiagonalEntry) {
  SparseMat A = sparse({{2, 1}, {1, 4}});
  A.insert(0, 0, 2);
  // Summing the repeats would give 4 and a result of 0.25 for the first row.
  EXPECT_EQ(DiagPreconditionerCore(A).solve({1, 1}), (DoubleVec{0.5, 0.25}));
}

TEST(Preconditioners, RefuseWhatTheyCannotInvert) {
  // `sparse` drops zeros, so `noDiagonal` has an empty first row, while scaling by 0 keeps entries
  // that are stored as zeros.
  const SparseMat noDiagonal = sparse({{0, 0}, {1, 1}}), zeros = 0 * sparse({{1, 0}, {1, 1}});
  SparseMat lastRowEmpty(3, 3);
  lastRowEmpty.insert(0, 0, 1);
  lastRowEmpty.insert(1, 1, 1);
  for (const SparseMat& A : {zeros, noDiagonal, sparse({{1, 0}, {1, 0}}), lastRowEmpty}) {
    EXPECT_ERROR(DiagPreconditionerCore{A}, ErrSetupError,
                 "Zero element in diagonal preconditioner!");
  }
  EXPECT_ERROR(ICPreconditionerCore{noDiagonal}, ErrSetupError,
               "IC Preconditioner: diagonal not found!");
  EXPECT_ERROR(ICPreconditionerCore{-1 * gridMatrix(3, 1)}, ErrSetupError,
               "IC Preconditioner: Matrix is not positive definite");
  EXPECT_ERROR(ILUPreconditionerCore{noDiagonal}, ErrSetupError, "Empty row in ILU preconditioner");
  EXPECT_ERROR(ILUPreconditionerCore{zeros}, ErrSetupError, "Zero divisor in ILU preconditioner");

  // Factoring succeeds with a last pivot of 1 - 1 * 1 = 0, so the failure only shows in the solve.
  const ILUPreconditionerCore singular(sparse({{1, 1}, {1, 1}}));
  EXPECT_ERROR(singular.solve({1, 1}), ErrSetupError,
               "Zero divisor in solve_lower_triangle_trans!");
  EXPECT_THROW(DiagPreconditionerCore(identityMatrix(2)).solve({1, 1, 1}), ErrProgrammingError);
  EXPECT_THROW(ILUPreconditionerCore(SparseMat(2, 3)), ErrProgrammingError);
}

TEST(Diagnostics, ACancelledWorkerLeavesTheErrorStreamUsable) {
  SparseMat A = mistakenIdentityMatrix(2);
  A.insert(0, 1, 1);
  A.insert(0, 1, 1);
  const std::function<void()> complaints[] = {
      [&] { A.is_symmetric(0); }, [&] { A.unique_indices(); }, [] { DoubleVec(1).dump(); },
      [&] { EXPECT_THROW(ICPreconditionerCore{A}, ErrSetupError); }};
  for (const auto& complain : complaints) {
    Worker([&] {
      // The worker cancels itself before it prints, so that the cancellation is already pending
      // when the output starts.
      cancelThread(*findThreadState());
      complain();
    }).join();
    EXPECT_TRUE(std::cerr.good());
    // Keeps a failure in one case from spreading to the next.
    std::cerr.clear();
  }
}

}  // namespace
}  // namespace zem
