/*
 * Factors A in place, alternating between a row of L and the same column of U, which is stored as
 * a row of the transpose. pivot() guards the divisions, and the apply methods solve with the two
 * triangles in turn.
 */
#include "engine/linalg/ilupre.h"

#include "common/runtime/zemerror.h"
#include "engine/linalg/factorization.h"

namespace zem {

ILUPreconditionerCore::ILUPreconditionerCore(const SparseMat& A)
    : PreconditionerBase(A),
      upperTransposed_(entriesWhere(A, [](int i, int j) { return j >= i; }).transpose()),
      lower_(entriesWhere(A, [](int i, int j) { return j < i; })) {
  RowFactorizer factorizer(A.nrows());
  for (int i = 0; i < A.nrows(); ++i) {
    // L's row comes first: it needs only earlier columns of U, while column i of U needs this row.
    // For A = [2 4; 1 5], L(1, 0) = 1 / 2 = 0.5, then U(1, 1) = 5 - 0.5 · 4 = 3.
    factorizer.factor(lower_.writableRow(i), upperTransposed_,
                      [&](int j, double remainder) { return remainder / pivot(j); });
    factorizer.factor(upperTransposed_.writableRow(i), lower_,
                      [](int, double remainder) { return remainder; });
  }
}

double ILUPreconditionerCore::pivot(int j) const {
  const SparseRow column = upperTransposed_.row(j);
  if (column.empty()) throw ErrSetupError("Empty row in ILU preconditioner");
  // The diagonal is the last entry that a column of U can have.
  if (column.back().column != j || column.back().value == 0) {
    throw ErrSetupError("Zero divisor in ILU preconditioner");
  }
  return column.back().value;
}

void ILUPreconditionerCore::apply(const DoubleVec& v, DoubleVec& z) const {
  lower_.solve_lower_triangle_unitd(v, z);
  upperTransposed_.solve_lower_triangle_trans(z, z);
}

// Mᵀ = Uᵀ (I + L)ᵀ, so the triangles swap their order.
void ILUPreconditionerCore::applyTransposed(const DoubleVec& v, DoubleVec& z) const {
  upperTransposed_.solve_lower_triangle(v, z);
  lower_.solve_lower_triangle_trans_unitd(z, z);
}

SparseMat ILUPreconditionerCore::unfactored() const {
  // L is stored without its unit diagonal, which the identity puts back.
  return (identityMatrix(upperTransposed_.nrows()) += lower_) * upper();
}

}  // namespace zem
