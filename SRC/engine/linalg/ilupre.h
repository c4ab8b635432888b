// The incomplete LU preconditioner, ILU(0).
#pragma once

#include "engine/linalg/preconditioner.h"

namespace zem {

/// M = (I + L) U, where L and U have the patterns of A's triangles, and M equals A on them.
class ILUPreconditionerCore : public PreconditionerBase {
public:
  /// Throws ErrSetupError for a zero or missing pivot that a later row needs. Any other is found
  /// when the preconditioner is applied.
  explicit ILUPreconditionerCore(const SparseMat& A);

  void apply(const DoubleVec& v, DoubleVec& z) const override;
  void applyTransposed(const DoubleVec& v, DoubleVec& z) const override;

  /// The strictly lower L itself: changing it changes the preconditioner.
  SparseMat lower() const { return lower_; }
  SparseMat upper() const { return upperTransposed_.transpose(); }
  /// M.
  SparseMat unfactored() const;

  std::string_view classname() const override { return "ILUPreconditionerCore"; }
  std::string_view modulename() const override { return "radare.SWIG.engine.ilupre"; }

private:
  double pivot(int j) const;

  SparseMat upperTransposed_;  ///< the factorization walks the columns of U
  SparseMat lower_;
};

}  // namespace zem
