// The kinds of preconditioner that a user chooses between, before there is a matrix.
#pragma once

#include <concepts>
#include <memory>

#include "engine/linalg/diagpre.h"
#include "engine/linalg/icpre.h"
#include "engine/linalg/ilupre.h"

namespace zem {

/// Builds a core for any number of matrices.
class Preconditioner : public PythonExportable<Preconditioner> {
public:
  // Each kind is built through the one private hook, and the caller owns the core that it returns.
  std::unique_ptr<PreconditionerBase> create_preconditioner(const SparseMat& A) const {
    return build_preconditioner(A);
  }
  std::string_view modulename() const override { return "radare.SWIG.engine.preconditioner"; }

private:
  virtual std::unique_ptr<PreconditionerBase> build_preconditioner(const SparseMat& A) const = 0;
};

// Supplies build_preconditioner for one type of core, so that a kind derived from it adds only its
// classname.
template <class Core>
class PreconditionerWith : public Preconditioner {
  std::unique_ptr<PreconditionerBase> build_preconditioner(const SparseMat& A) const override {
    // Settled at compile time: a core that can be made from a SparseMat gets A, and another is
    // default-constructed without looking at A. UnconditionerCore has no constructor from a
    // matrix, so it takes the second branch, and a matrix that is not square does not make it
    // throw.
    if constexpr (std::constructible_from<Core, SparseMat>) {
      return std::make_unique<Core>(A);
    } else {
      return std::make_unique<Core>();
    }
  }
};

struct UnPreconditioner : PreconditionerWith<UnconditionerCore> {
  std::string_view classname() const override { return "UnPreconditioner"; }
};

struct JacobiPreconditioner : PreconditionerWith<DiagPreconditionerCore> {
  std::string_view classname() const override { return "JacobiPreconditioner"; }
};

struct ICPreconditioner : PreconditionerWith<ICPreconditionerCore> {
  std::string_view classname() const override { return "ICPreconditioner"; }
};

struct ILUPreconditioner : PreconditionerWith<ILUPreconditionerCore> {
  std::string_view classname() const override { return "ILUPreconditioner"; }
};

}  // namespace zem
