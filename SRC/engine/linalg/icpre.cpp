/*
 * Turns A's lower triangle into L in place, from the top row down, since a row needs the finished
 * rows above it. apply() then solves with L and with Lᵀ.
 */
#include "engine/linalg/icpre.h"

#include <cmath>

#include "common/runtime/zemcerr.h"
#include "common/runtime/zemerror.h"
#include "engine/linalg/factorization.h"

namespace zem {

ICPreconditionerCore::ICPreconditionerCore(const SparseMat& A)
    : PreconditionerBase(A), lower_(entriesWhere(A, [](int i, int j) { return j <= i; })) {
  RowFactorizer factorizer(A.nrows());
  for (int i = 0; i < A.nrows(); ++i) {
    const auto row = lower_.writableRow(i);
    // No column beyond i was kept, so a stored diagonal comes last in its row. The division below
    // reads it there.
    if (row.empty() || row.back().column != i) {
      throw ErrSetupError("IC Preconditioner: diagonal not found!");
    }
    // For A = [4 2; 2 5], row 0 becomes 2, and row 1 becomes 2 / 2 = 1 and √(5 - 1²) = 2.
    factorizer.factor(row, lower_, [&](int j, double remainder) {
      if (j < i) return remainder / lower_.row(j).back().value;
      if (remainder <= 0) {
        printErrorLine("ICPreconditionerCore::ctor: error in row=", i, '/', A.nrows());
        throw ErrSetupError("IC Preconditioner: Matrix is not positive definite");
      }
      return std::sqrt(remainder);
    });
  }
}

void ICPreconditionerCore::apply(const DoubleVec& v, DoubleVec& z) const {
  lower_.solve_lower_triangle(v, z);
  lower_.solve_lower_triangle_trans(z, z);
}

}  // namespace zem
