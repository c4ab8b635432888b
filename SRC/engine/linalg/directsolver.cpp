#include "common/runtime/zemerror.h"
#include "common/values/smallmatrix.h"
#include "engine/linalg/iteration.h"
#include "engine/linalg/solvers.h"

namespace zem {

void solveDirect(const SparseMat& A, const DoubleVec& b, DoubleVec& x) {
  checkSystem(A, b, x);
  SmallMatrix dense(A.nrows()), column(A.nrows(), 1);
  A.forEachEntry([&](int i, int j, double value) { dense(i, j) += value; });
  for (int i = 0; i < A.nrows(); ++i) column(i, 0) = b[i];

  const int zeroPivot = dense.solve(column);
  x = column.entries();
  if (zeroPivot) {
    throw ErrUserError("Direct matrix solver failed. The matrix is probably singular.");
  }
}

}  // namespace zem
