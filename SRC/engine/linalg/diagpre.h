// The Jacobi preconditioner.
#pragma once

#include "engine/linalg/preconditioner.h"

namespace zem {

/// M is the diagonal of A.
class DiagPreconditionerCore : public PreconditionerBase {
public:
  /// A zero on the diagonal, stored or not, throws ErrSetupError. Of a repeated diagonal entry
  /// only the first counts.
  explicit DiagPreconditionerCore(const SparseMat& A);

  void apply(const DoubleVec& v, DoubleVec& z) const override;
  double applyAndDot(const DoubleVec& v, DoubleVec& z, const DoubleVec& w,
                     const RowPartition& rows) const override;
  const DoubleVec* inverseDiagonal() const override { return &inverseDiagonal_; }

  std::string_view classname() const override { return "DiagPreconditionerCore"; }
  std::string_view modulename() const override { return "radare.SWIG.engine.diagpre"; }

private:
  DoubleVec inverseDiagonal_;
};

}  // namespace zem
