// What the solvers share: their checks, their start, and the ways in which they end.
#pragma once

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/progress/progressscope.h"
#include "engine/linalg/multiplier.h"
#include "engine/linalg/solvers.h"

namespace zem {

/// Throws ErrProgrammingError unless A is square, and b and x are of its order.
void checkSystem(const SparseMat& A, const DoubleVec& b, const DoubleVec& x);

/// What a residual is measured against: the norm of the right-hand side, unless that is zero.
double residualScale(const DoubleVec& b);

/// The largest magnitude of A's entries, or infinity if one of them is not finite.
double largestMagnitude(const SparseMat& A);

struct StartingPoint {
  DoubleVec r;      ///< b - A x
  double scale;     ///< residualScale(b)
  double residual;  ///< ‖r‖ / scale
};

/// Checks a solver's arguments. Its ErrInstabilityError names the method.
StartingPoint startingPoint(std::string_view method, const SparseMat& A, const DoubleVec& b,
                            const PreconditionerBase& M, const DoubleVec& x);

/// A system as a solver takes it, with the products of its matrix.
struct System {
  const SparseMat& A;
  const Multiplier& multiplier;
  const DoubleVec& b;
  const PreconditionerBase& M;
};

/// The iterations of one of the solvers, from a start that does not meet the tolerance.
using Iterations =
    std::function<SolverResult(const System& system, StartingPoint& start, DoubleVec& x)>;

/// Checks the system and tests the start, and then runs `iterate`. Where b or A is so small or so
/// large that a sum of squares of the solver's could leave the range of doubles, that is done with
/// b, and then A, multiplied by powers of two that bring their largest magnitudes to [1, 2), and M
/// to match: the relative residuals are the same, and x is taken back to A's and b's units.
/// Vectors and matrices whose largest magnitude is between 2⁻¹²⁸ and 2¹²⁸ are used as they are,
/// and so are those with values that are not finite, for the start to refuse. If the solution
/// itself is out of the range of doubles, or so small that its largest component would lose bits,
/// this throws ErrInstabilityError, which names the method, and leaves it in x as it comes out.
SolverResult solveScaled(std::string_view method, const SparseMat& A, const DoubleVec& b,
                         const PreconditionerBase& M, double tolerance, DoubleVec& x,
                         const Iterations& iterate);

/// Counts the iterations of one solve, and owns its progress.
class IterationMonitor {
public:
  /// Whether a residual equal to the tolerance meets it.
  enum Test { atMost, below };

  /// `x` is where the method keeps x, which it starts from now, with that residual; the start is
  /// kept, and trueResidualOf(x) gives the true residual of an x, if the solve needs it.
  IterationMonitor(std::string method, double residual, int maxiter, double tolerance, Test test,
                   DoubleVec& x, std::function<double(const DoubleVec&)> trueResidualOf);

  bool exhausted() const { return state_.iterations >= maxiter_; }
  bool stopped() const { return progress_.stopped(); }
  /// Counts another iteration, or throws if the solve is exhausted or stopped.
  void beginIteration();
  /// Shows the residual, and returns it.
  double report(double residual);
  bool meets(double residual) const {
    return test_ == atMost ? residual <= tolerance_ : residual < tolerance_;
  }

  /// How many restarts in a row may come to no less than the least true residual before them,
  /// before the method gives up: near what doubles can hold, the true residuals of the restarts
  /// wander up and down on their way down.
  static constexpr int restartsWithoutGain = 8;

  /// For a residual that the method updated and that meets the tolerance: `trueResidual` is the
  /// one of x, and is reported. The result, if that meets the tolerance too. If not, nothing, for
  /// the method to start its recurrence again from the true residual, as long as one of the last
  /// restartsWithoutGain restarts, this one included, came to less than every x before them.
  /// Otherwise, or where the residual is not finite, this puts back in x the one of least
  /// residual, if there is one, and throws ErrConvergenceFailure, which names that residual. Once
  /// a restart has missed the tolerance, the iteration limit puts that x back too, and so does a
  /// breakdown where it has the lesser residual. The start is one of those x's, with its true
  /// residual, wherever one is put back.
  std::optional<SolverResult> confirm(double trueResidual, DoubleVec& x);

  /// The iterations begun, and the last residual reported.
  SolverResult result() const { return state_; }
  /// For a method that cannot go on: the result if x's true residual, which is reported, meets
  /// the tolerance, otherwise fail().
  SolverResult breakDown(double trueResidual);
  /// Throws ErrConvergenceFailure.
  [[noreturn]] void fail(int steps, std::optional<double> reached = std::nullopt);
  /// fail(), with the x of least true residual put back, if one was kept and has less than
  /// `residual`, that of the x that the method ends with, if known.
  [[noreturn]] void failWithBest(int steps, double residual = INFINITY);

private:
  std::string method_;
  int maxiter_;
  double tolerance_;
  Test test_;
  SolverResult state_;
  LogProgressScope progress_;
  /// Adds the start to the x's that may be put back.
  void considerStart();

  /// The x of least true residual among those that missed the tolerance, kept only once one has.
  std::optional<DoubleVec> best_;
  double leastResidual_ = 0;
  /// Where the method keeps x.
  DoubleVec* solution_;
  /// The x that the solve started from, until considerStart().
  std::optional<DoubleVec> start_;
  std::function<double(const DoubleVec&)> trueResidualOf_;
  /// The restarts since the last that came to less than every x before it.
  int sinceGain_ = 0;
};

}  // namespace zem
