#include "engine/linalg/diagpre.h"

#include <algorithm>

#include "common/runtime/zemerror.h"
#include "engine/linalg/vectorloops.h"

namespace zem {

DiagPreconditionerCore::DiagPreconditionerCore(const SparseMat& A)
    : PreconditionerBase(A), inverseDiagonal_(A.nrows()) {
  parallelFor(A.nrows(), A.rowGrain(), [&](int i) {
    const SparseRow row = A.row(i);
    const auto diagonal = std::ranges::find_if(row, [i](const auto& e) { return e.column == i; });
    if (diagonal == row.end()) return;
    if (diagonal->value == 0) throw ErrSetupError("Zero element in diagonal preconditioner!");
    inverseDiagonal_[i] = 1 / diagonal->value;
  });
}

void DiagPreconditionerCore::apply(const DoubleVec& v, DoubleVec& z) const {
  forComponents(v, [&](std::size_t i) { z[i] = v[i] * inverseDiagonal_[i]; });
}

double DiagPreconditionerCore::applyAndDot(const DoubleVec& v, DoubleVec& z, const DoubleVec& w,
                                           const RowPartition& rows) const {
  return rows.sumRows([&](std::size_t i) {
    const double component = z[i] = v[i] * inverseDiagonal_[i];
    return w[i] * component;
  });
}

}  // namespace zem
