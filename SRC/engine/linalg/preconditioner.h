// Approximate inverses of a matrix, which speed up the iterative solvers.
#pragma once

#include <optional>

#include "common/python/pythonexportable.h"
#include "common/values/doublevec.h"
#include "engine/linalg/rowpartition.h"
#include "engine/linalg/sparsemat.h"

namespace zem {

/// A "core": the preconditioner M of one matrix, to which it does not refer once it is built.
/// Several threads may apply it at once.
class PreconditionerBase : public PythonExportable<PreconditionerBase> {
public:
  /// M⁻¹ v.
  DoubleVec solve(const DoubleVec& v) const;
  /// M⁻ᵀ v.
  DoubleVec trans_solve(const DoubleVec& v) const;

  /// Throws ErrProgrammingError unless M can be applied to a vector of this length.
  void checkFits(const DoubleVec& v) const;
  /// Writes M⁻¹ v over another vector z, and allocates nothing. Both are trusted to fit.
  virtual void apply(const DoubleVec& v, DoubleVec& z) const = 0;
  /// The same with M⁻ᵀ. The default serves a symmetric M.
  virtual void applyTransposed(const DoubleVec& v, DoubleVec& z) const { apply(v, z); }
  /// apply(v, z), and then w·z with the bits of rows.dot; w may be z. A diagonal M does both in one
  /// pass over the rows.
  virtual double applyAndDot(const DoubleVec& v, DoubleVec& z, const DoubleVec& w,
                             const RowPartition& rows) const;
  /// M⁻¹, if it is a diagonal, so that a solver can apply it within a pass of its own; or null.
  virtual const DoubleVec* inverseDiagonal() const { return nullptr; }
  /// Whether M is made from A as M = A is, so that the M of A multiplied by a factor is M
  /// multiplied by the factor.
  virtual bool scalesWithMatrix() const { return true; }

protected:
  /// For vectors of any length.
  PreconditionerBase() = default;
  /// For vectors of A's order. Throws ErrProgrammingError if A is not square.
  explicit PreconditionerBase(const SparseMat& A);

private:
  std::optional<int> order_;
};

/// M = I.
class UnconditionerCore : public PreconditionerBase {
public:
  void apply(const DoubleVec& v, DoubleVec& z) const override;
  bool scalesWithMatrix() const override { return false; }

  std::string_view classname() const override { return "UnconditionerCore"; }
  std::string_view modulename() const override { return "radare.SWIG.engine.preconditioner"; }
};

}  // namespace zem
