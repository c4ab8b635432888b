/*
 * Copies the sparse matrix into a dense one, solves there, and refuses infinite input as well as
 * an infinite result.
 */
#include <cmath>

#include "common/runtime/zemerror.h"
#include "common/values/smallmatrix.h"
#include "engine/linalg/iteration.h"
#include "engine/linalg/solvers.h"
#include "engine/linalg/vectorloops.h"
#include "engine/zemerror.h"

namespace zem {

void solveDirect(const SparseMat& A, const DoubleVec& b, DoubleVec& x) {
  checkSystem(A, b, x);
  if (std::isinf(largestMagnitude(A)) || std::isinf(largestMagnitude(b))) {
    throw ErrInstabilityError("Direct matrix solver arguments are infinite.");
  }
  SmallMatrix dense(A.nrows()), column(A.nrows(), 1);
  // Repeats of a position are summed: entries of 2 and 3 at (0, 0) make 5.
  A.forEachEntry([&](int i, int j, double value) { dense(i, j) += value; });
  for (int i = 0; i < A.nrows(); ++i) column(i, 0) = b[i];

  const int zeroPivot = dense.solve(column);
  // The solve leaves the solution in `column`. x is overwritten before the test below, so a
  // failure changes it too.
  x = column.entries();
  // A pivot that is tiny rather than zero overflows, or a sum of duplicates does.
  if (zeroPivot || std::isinf(largestMagnitude(x))) {
    throw ErrUserError("Direct matrix solver failed. The matrix is probably singular.");
  }
}

}  // namespace zem
