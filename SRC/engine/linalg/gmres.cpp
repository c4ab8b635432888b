// The restarted generalised minimal residual method.
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "common/runtime/zemerror.h"
#include "common/values/smallmatrix.h"
#include "engine/linalg/iteration.h"
#include "engine/linalg/multiplier.h"
#include "engine/linalg/solvers.h"
#include "engine/linalg/vectorloops.h"

namespace zem {
namespace {

struct GivensRotation {
  double cosine = 1, sine = 0;

  /// The rotation that turns (a, b) on to the first axis.
  static GivensRotation zeroing(double a, double b) {
    if (b == 0) return {};
    const bool steep = std::abs(b) > std::abs(a);
    const double ratio = steep ? a / b : b / a, larger = 1 / std::sqrt(1 + ratio * ratio);
    return steep ? GivensRotation{ratio * larger, larger} : GivensRotation{larger, ratio * larger};
  }

  void apply(double& a, double& b) const {
    const double first = cosine * a + sine * b;
    b = cosine * b - sine * a;
    a = first;
  }
};

/// An orthonormal basis of the Krylov space of M⁻¹ A, and the least-squares problem for the best
/// correction within it, which rotations keep triangular.
class KrylovSpace {
public:
  KrylovSpace(const Multiplier& multiplier, const PreconditionerBase& M, int capacity, int order)
      : multiplier_(multiplier),
        M_(M),
        hessenberg_(capacity + 1, capacity),
        basis_(capacity + 1),
        rotations_(capacity),
        rhs_(basis_.size()),
        product_(order) {
    // Only reserved: the pages of a vector that the solve never reaches cost nothing.
    for (DoubleVec& v : basis_) v.reserve(order);
  }

  bool full() const { return size_ == std::ssize(rotations_); }
  /// The norm that the preconditioned residual would have after correct().
  double residualNorm() const { return std::abs(rhs_[size_]); }

  /// Starts again from the preconditioned residual of x. The check of a solve that seems to have
  /// converged sums b - A x `exactly`, as Multiplier::residual does; a restart between cycles,
  /// which only steers the next one, takes the faster product in doubles.
  void restart(const DoubleVec& b, const DoubleVec& x, bool exactly) {
    if (exactly) {
      multiplier_.residual(b, x, product_);
    } else {
      multiplier_.multiply(x, product_);
      rows().forRows([&](std::size_t i) { product_[i] = b[i] - product_[i]; });
    }
    size_ = 0;
    rhs_[0] = lastNorm_ = std::sqrt(preconditionProduct(basis_[0], basis_[0]));
  }

  /// One Arnoldi step. False, with the space no larger, if the least-squares problem would become
  /// singular.
  bool extend() {
    const int j = size_;
    DoubleVec& last = basis_[j];
    rows().forRows([&, factor = 1 / lastNorm_](std::size_t i) { last[i] *= factor; });
    multiplier_.multiply(last, product_);
    orthogonalize(j, preconditionProduct(basis_[j + 1], basis_[0]));

    SmallMatrix& H = hessenberg_;
    for (int k = 0; k < j; ++k) rotations_[k].apply(H(k, j), H(k + 1, j));
    rotations_[j] = GivensRotation::zeroing(H(j, j), H(j + 1, j));
    rotations_[j].apply(H(j, j), H(j + 1, j));
    if (H(j, j) == 0 || !std::isfinite(H(j, j))) return false;
    rhs_[j + 1] = 0;
    rotations_[j].apply(rhs_[j], rhs_[j + 1]);
    ++size_;
    return true;
  }

  /// Adds the best correction to x. Only restart() or residualNorm() may follow.
  void correct(DoubleVec& x) {
    for (int j = size_ - 1; j >= 0; --j) {
      rhs_[j] /= hessenberg_(j, j);
      for (int k = 0; k < j; ++k) rhs_[k] -= hessenberg_(k, j) * rhs_[j];
    }
    for (int j = 0; j < size_; ++j) {
      const DoubleVec& v = basis_[j];
      rows().forRows([&, weight = rhs_[j]](std::size_t i) { x[i] += weight * v[i]; });
    }
  }

private:
  /// Those of the product, for every pass.
  const RowPartition& rows() const { return multiplier_.rows(); }

  /// Writes M⁻¹ product_ over `result`, and returns its dot product with w, which may be result.
  double preconditionProduct(DoubleVec& result, const DoubleVec& w) const {
    result.resize(product_.size());
    return M_.applyAndDot(product_, result, w, rows());
  }

  /// Modified Gram-Schmidt on vector j + 1, which fills column j, from its projection on the first.
  /// The pass that takes out one projection also finds the next, and the last finds the norm.
  void orthogonalize(int j, double projection) {
    DoubleVec& w = basis_[j + 1];
    for (int k = 0; k <= j; ++k) {
      hessenberg_(k, j) = projection;
      const DoubleVec &v = basis_[k], &next = basis_[k + 1];
      projection = rows().sumRows([&, projection](std::size_t i) {
        w[i] -= projection * v[i];
        return w[i] * next[i];
      });
    }
    hessenberg_(j + 1, j) = lastNorm_ = std::sqrt(projection);
  }

  const Multiplier& multiplier_;
  const PreconditionerBase& M_;
  SmallMatrix hessenberg_;
  std::vector<DoubleVec> basis_;  ///< basis_[size_] is not yet divided by its norm, lastNorm_
  std::vector<GivensRotation> rotations_;
  DoubleVec rhs_, product_;
  int size_ = 0;
  double lastNorm_ = 0;
};

SolverResult restartedGMRes(const System& system, const StartingPoint& plain, int maxiter,
                            int restart, double tolerance, DoubleVec& x) {
  const auto& [A, multiplier, b, M] = system;
  const double scale = residualScale(M.solve(b));
  const double start = parallelNorm(M.solve(plain.r)) / scale;
  if (start <= tolerance) return {0, start};
  IterationMonitor monitor("GMRES", start, maxiter, tolerance, IterationMonitor::below, x,
                           [&](const DoubleVec& any) {
                             DoubleVec r(any.size()), z(any.size());
                             multiplier.residual(b, any, r);
                             M.apply(r, z);
                             return multiplier.rows().norm(z) / scale;
                           });

  // Callers ask for no restarts with a huge length. A space cannot outgrow the matrix's order.
  KrylovSpace space(multiplier, M, std::clamp(std::min(maxiter, A.nrows()), 1, restart), A.nrows());
  const auto converged = [&] { return monitor.report(space.residualNorm() / scale) < tolerance; };

  // A preconditioned residual that meets the tolerance says nothing of b - A x where M is nearly
  // singular, so a success needs that of x to meet it too. Where it does not, the method goes on,
  // as long as one of the last restartsWithoutGain such x came to less than every x before them,
  // and otherwise fails, with the x of least such residual put back, which it names.
  const double plainScale = residualScale(b);
  DoubleVec unmet(b.size());
  std::optional<DoubleVec> leastUnmet;
  double leastUnmetResidual = INFINITY;
  int sinceGain = 0;
  // A breakdown's check, like the monitor's, takes a residual equal to the tolerance as met.
  const auto succeeds = [&](const SolverResult& result, bool orEqual = false) {
    const double plain = multiplier.residual(b, x, unmet) / plainScale;
    if (plain < tolerance || (orEqual && plain <= tolerance)) return true;
    if (!leastUnmet || plain < leastUnmetResidual) {
      leastUnmet = x;
      leastUnmetResidual = plain;
      sinceGain = 0;
    } else if (++sinceGain >= IterationMonitor::restartsWithoutGain || !std::isfinite(plain)) {
      x = *leastUnmet;
      monitor.fail(result.iterations, leastUnmetResidual);
    }
    return false;
  };
  space.restart(b, x, false);
  for (;;) {
    // A stop or the limit ends a cycle early, so that x still gains from it. The next one throws.
    bool extended, done;
    do {
      monitor.beginIteration();
      extended = space.extend();
      done = converged();
    } while (extended && !done && !space.full() && !monitor.exhausted() && !monitor.stopped());
    space.correct(x);
    space.restart(b, x, done);
    if (done) {
      // The rotations' residual drifts from that of x, which the restart has found.
      if (const auto result = monitor.confirm(space.residualNorm() / scale, x)) {
        if (succeeds(*result)) return *result;
      }
      continue;
    }
    // Where x meets the tolerance in the restart's doubles, or the method cannot go on, its
    // residual is summed as the check sums it before either is said.
    const bool met = converged();
    if (met || !extended) space.restart(b, x, true);
    if (met) {
      if (const auto result = monitor.confirm(space.residualNorm() / scale, x)) {
        if (succeeds(*result)) return {result->iterations + 1, result->residual};
      }
    } else if (!extended) {
      const SolverResult result = monitor.breakDown(space.residualNorm() / scale);
      if (succeeds(result, true)) return result;
      x = *leastUnmet;
      monitor.fail(result.iterations, leastUnmetResidual);
    }
  }
}

}  // namespace

SolverResult solveGMRes(const SparseMat& A, const DoubleVec& b, const PreconditionerBase& M,
                        int maxiter, int restart, double tolerance, DoubleVec& x) {
  if (restart < 1) throw ErrProgrammingError("GMRES needs a restart length of at least 1");
  return solveScaled("GMRES", A, b, M, tolerance, x,
                     [&](const System& system, const auto& start, auto& x) {
                       return restartedGMRes(system, start, maxiter, restart, tolerance, x);
                     });
}

}  // namespace zem
