// What the solvers share: their checks, their start, and the ways in which they end.
#pragma once

#include <string>
#include <string_view>

#include "common/progress/progressscope.h"
#include "engine/linalg/solvers.h"

namespace zem {

/// Throws ErrProgrammingError unless A is square, and b and x are of its order.
void checkSystem(const SparseMat& A, const DoubleVec& b, const DoubleVec& x);

/// What a residual is measured against: the norm of the right-hand side, unless that is zero.
double residualScale(const DoubleVec& b);

struct StartingPoint {
  DoubleVec r;      ///< b - A x
  double scale;     ///< residualScale(b)
  double residual;  ///< ‖r‖ / scale
};

/// Checks a solver's arguments. Its ErrInstabilityError names the method.
StartingPoint startingPoint(std::string_view method, const SparseMat& A, const DoubleVec& b,
                            const PreconditionerBase& M, const DoubleVec& x);

/// Counts the iterations of one solve, and owns its progress.
class IterationMonitor {
public:
  IterationMonitor(std::string method, double residual, int maxiter, double tolerance);

  bool exhausted() const { return state_.iterations >= maxiter_; }
  bool stopped() const { return progress_.stopped(); }
  /// Counts another iteration, or throws if the solve is exhausted or stopped.
  void beginIteration();
  /// Shows the residual, and returns it.
  double report(double residual);

  /// The iterations begun, and the last residual reported.
  SolverResult result() const { return state_; }
  /// For a method that cannot go on: the result if it meets the tolerance, otherwise fail().
  SolverResult breakDown();
  /// Throws ErrConvergenceFailure.
  [[noreturn]] void fail(int steps);

private:
  std::string method_;
  int maxiter_;
  double tolerance_;
  SolverResult state_;
  LogProgressScope progress_;
};

}  // namespace zem
