// The incomplete Cholesky preconditioner, IC(0).
#pragma once

#include "engine/linalg/preconditioner.h"

namespace zem {

/// M = L Lᵀ, where L has the pattern of A's lower triangle, and M equals A on that pattern.
class ICPreconditionerCore : public PreconditionerBase {
public:
  /// Reads only the lower triangle. Throws ErrSetupError if a diagonal entry is missing or a pivot
  /// is not positive, as for any negative definite matrix.
  explicit ICPreconditionerCore(const SparseMat& A);

  void apply(const DoubleVec& v, DoubleVec& z) const override;

  /// L itself: changing it changes the preconditioner.
  SparseMat lower() const { return lower_; }
  SparseMat upper() const { return lower_.transpose(); }
  /// M.
  SparseMat unfactored() const { return lower() * upper(); }

  std::string_view classname() const override { return "ICPreconditionerCore"; }
  std::string_view modulename() const override { return "radare.SWIG.engine.icpre"; }

private:
  SparseMat lower_;
};

}  // namespace zem
