/*
 * Runs a preconditioner on vectors: the allocating entry points check the length and then call the
 * virtual apply or applyTransposed, which do not check it themselves.
 */
#include "engine/linalg/preconditioner.h"

#include "common/runtime/zemerror.h"
#include "engine/linalg/vectorloops.h"

namespace zem {

PreconditionerBase::PreconditionerBase(const SparseMat& A) : order_(A.nrows()) {
  if (A.nrows() != A.ncols()) {
    throw ErrProgrammingError(
        concat("Cannot precondition a ", A.nrows(), 'x', A.ncols(), " matrix"));
  }
}

void PreconditionerBase::checkFits(const DoubleVec& v) const {
  // order_ is empty for a core made without a matrix, which then takes vectors of any length.
  if (order_ && *order_ != std::ssize(v)) {
    throw ErrProgrammingError(
        concat("A preconditioner of order ", *order_, " does not fit a vector of ", v.size()));
  }
}

DoubleVec PreconditionerBase::solve(const DoubleVec& v) const {
  checkFits(v);
  DoubleVec z(v.size());
  apply(v, z);
  return z;
}

DoubleVec PreconditionerBase::trans_solve(const DoubleVec& v) const {
  checkFits(v);
  DoubleVec z(v.size());
  applyTransposed(v, z);
  return z;
}

double PreconditionerBase::applyAndDot(const DoubleVec& v, DoubleVec& z, const DoubleVec& w,
                                       const RowPartition& rows) const {
  // The dot product starts only after apply has returned, so where w is z it reads the new values.
  apply(v, z);
  return rows.dot(w, z);
}

void UnconditionerCore::apply(const DoubleVec& v, DoubleVec& z) const {
  forComponents(v, [&](std::size_t i) { z[i] = v[i]; });
}

}  // namespace zem
