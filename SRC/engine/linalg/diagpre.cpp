/*
 * Preconditions with the inverse of the matrix diagonal: the constructor stores the reciprocals
 * once, and each application multiplies by them component by component.
 */
#include "engine/linalg/diagpre.h"

#include <utility>

#include "common/runtime/zemerror.h"
#include "engine/linalg/vectorloops.h"

namespace zem {

DiagPreconditionerCore::DiagPreconditionerCore(const SparseMat& A)
    : PreconditionerBase(A), inverseDiagonal_(A.nrows()) {
  parallelFor(A.nrows(), A.rowGrain(), [&](int i) {
    bool found = false;
    A.forEachInRow(i, [&](int j, double value) {
      // The column is tested first, so found turns true at the first diagonal entry, and a later
      // one in the same row is passed over.
      if (j != i || std::exchange(found, true)) return;
      if (value == 0) throw ErrSetupError("Zero element in diagonal preconditioner!");
      inverseDiagonal_[i] = 1 / value;
    });
    // A diagonal entry that is not stored is a zero too.
    if (!found) throw ErrSetupError("Zero element in diagonal preconditioner!");
  });
}

void DiagPreconditionerCore::apply(const DoubleVec& v, DoubleVec& z) const {
  forComponents(v, [&](std::size_t i) { z[i] = v[i] * inverseDiagonal_[i]; });
}

// Fills z and sums w times z in one pass: v = 8 with a diagonal of 4 gives z = 2, and w = 3 then
// adds 6.
double DiagPreconditionerCore::applyAndDot(const DoubleVec& v, DoubleVec& z, const DoubleVec& w,
                                           const RowPartition& rows) const {
  return rows.sumRows([&](std::size_t i) {
    const double component = z[i] = v[i] * inverseDiagonal_[i];
    return w[i] * component;
  });
}

}  // namespace zem
