#include "engine/linalg/iteration.h"

#include <cmath>

#include "engine/linalg/vectorloops.h"
#include "engine/zemerror.h"

namespace zem {

void checkSystem(const SparseMat& A, const DoubleVec& b, const DoubleVec& x) {
  const int n = A.nrows();
  if (A.ncols() == n && std::ssize(b) == n && std::ssize(x) == n) return;
  throw ErrProgrammingError(concat("Incompatible sizes in a linear system! [", n, 'x', A.ncols(),
                                   "] * [", x.size(), "] = [", b.size(), ']'));
}

double residualScale(const DoubleVec& b) {
  const double norm = parallelNorm(b);
  return norm == 0 ? 1 : norm;
}

StartingPoint startingPoint(std::string_view method, const SparseMat& A, const DoubleVec& b,
                            const PreconditionerBase& M, const DoubleVec& x) {
  checkSystem(A, b, x);
  M.checkFits(b);
  DoubleVec r = b;
  A.axpy(-1, x, r);
  const double scale = residualScale(b), norm = parallelNorm(r);
  if (!std::isfinite(scale) || !std::isfinite(norm)) {
    throw ErrInstabilityError(concat(method, " arguments are infinite."));
  }
  return {std::move(r), scale, norm / scale};
}

IterationMonitor::IterationMonitor(std::string method, double residual, int maxiter,
                                   double tolerance)
    : method_(std::move(method)),
      maxiter_(maxiter),
      tolerance_(tolerance),
      state_{0, residual},
      progress_(method_, residual, tolerance) {}

void IterationMonitor::beginIteration() {
  if (exhausted()) fail(maxiter_);
  if (stopped()) {
    progress_.setMessage(method_ + " Interrupted");
    throw ErrInterrupted();
  }
  ++state_.iterations;
}

double IterationMonitor::report(double residual) {
  progress_.report(residual);
  return state_.residual = residual;
}

SolverResult IterationMonitor::breakDown() {
  if (state_.residual <= tolerance_) return state_;
  fail(state_.iterations);
}

void IterationMonitor::fail(int steps) {
  progress_.setMessage(method_ + " failed");
  throw ErrConvergenceFailure(method_, steps);
}

}  // namespace zem
