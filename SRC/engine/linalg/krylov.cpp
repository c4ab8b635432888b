// The solvers with short recurrences: CG, BiCG and BiCGSTAB.
//
// Their first iteration is like the others, with search directions that start at zero. Every pass
// over the vectors goes by the rows of the product, so that each thread keeps to its own.
#include <array>
#include <cmath>
#include <optional>
#include <tuple>
#include <utility>

#include "engine/linalg/iteration.h"
#include "engine/linalg/multiplier.h"
#include "engine/linalg/solvers.h"

namespace zem {
namespace {

/// The relative residual of x, from b - A x, which is written over r. The one that a method updates
/// drifts from it as the rounding of its steps adds up.
double trueResidual(const System& system, double scale, const DoubleVec& x, DoubleVec& r) {
  return system.multiplier.residual(system.b, x, r) / scale;
}

/// The true residual of any x, as the solve's monitor may ask for it.
auto residualOfAny(const System& system, double scale) {
  return [&system, scale](const DoubleVec& x) {
    DoubleVec r(x.size());
    return trueResidual(system, scale, x, r);
  };
}

/// Where the residual that the method updates meets the tolerance: the result if that of x, which
/// is written over r, does too, or nothing, for the method to start again from it.
std::optional<SolverResult> confirmed(IterationMonitor& monitor, const System& system, double scale,
                                      DoubleVec& x, DoubleVec& r) {
  return monitor.confirm(trueResidual(system, scale, x, r), x);
}

/// p = z + beta p.
void turn(const RowPartition& rows, DoubleVec& p, double beta, const DoubleVec& z) {
  rows.forRows([&](std::size_t i) { p[i] = z[i] + beta * p[i]; });
}

/// Moves x by alpha p, and so r by -alpha q, where q = A p. Returns the new ‖r‖.
double advance(const RowPartition& rows, double alpha, const DoubleVec& p, const DoubleVec& q,
               DoubleVec& x, DoubleVec& r) {
  return std::sqrt(rows.sumRows([&, alpha](std::size_t i) {
    x[i] += alpha * p[i];
    const double component = r[i] -= alpha * q[i];
    return component * component;
  }));
}

/// advance(), and z = M⁻¹ r in the same pass for a diagonal M⁻¹; p may be z. Returns the new ‖r‖
/// and r·z, the latter with the bits of M.applyAndDot(r, z, r, rows).
std::pair<double, double> advanceAndPrecondition(const RowPartition& rows, double alpha,
                                                 const DoubleVec& p, const DoubleVec& q,
                                                 const DoubleVec& inverseDiagonal, DoubleVec& x,
                                                 DoubleVec& r, DoubleVec& z) {
  const auto [squares, rho] = rows.sumsOfRows<2>([&, alpha](std::size_t i) {
    x[i] += alpha * p[i];
    const double component = r[i] -= alpha * q[i];
    const double preconditioned = z[i] = component * inverseDiagonal[i];
    return std::array{component * component, component * preconditioned};
  });
  return {std::sqrt(squares), rho};
}

SolverResult conjugateGradients(const System& system, StartingPoint& start, int maxiter,
                                double tolerance, DoubleVec& x) {
  const auto& [A, multiplier, b, M] = system;
  auto& [r, scale, startResidual] = start;
  IterationMonitor monitor("CG", startResidual, maxiter, tolerance, IterationMonitor::atMost, x,
                           residualOfAny(system, scale));

  const RowPartition& rows = multiplier.rows();
  const std::size_t n = r.size();
  DoubleVec z(n), p(n), q(n);
  // A diagonal M is applied in the pass that updates r, which saves a pass an iteration.
  const DoubleVec* inverseDiagonal = M.inverseDiagonal();
  double rho = M.applyAndDot(r, z, r, rows);
  for (double previousRho = 1;;) {
    monitor.beginIteration();
    turn(rows, p, rho / std::exchange(previousRho, rho), z);
    const double alpha = rho / multiplier.multiplyAndDot(p, q, p);
    if (!std::isfinite(alpha)) return monitor.breakDown(trueResidual(system, scale, x, r));
    double residual = 0;
    if (inverseDiagonal) {
      std::tie(residual, rho) =
          advanceAndPrecondition(rows, alpha, p, q, *inverseDiagonal, x, r, z);
    } else {
      residual = advance(rows, alpha, p, q, x, r);
    }
    if (monitor.meets(monitor.report(residual / scale))) {
      if (const auto result = confirmed(monitor, system, scale, x, r)) return *result;
      zero(p);
      rho = M.applyAndDot(r, z, r, rows);
    } else if (!inverseDiagonal) {
      rho = M.applyAndDot(r, z, r, rows);
    }
  }
}

SolverResult biconjugateGradients(const System& system, StartingPoint& start, int maxiter,
                                  double tolerance, DoubleVec& x) {
  const auto& [A, multiplier, b, M] = system;
  auto& [r, scale, startResidual] = start;
  IterationMonitor monitor("BiCG", startResidual, maxiter, tolerance, IterationMonitor::below, x,
                           residualOfAny(system, scale));

  // A product by rows can be shared among threads; one by columns cannot.
  const SparseMat transposed = A.transpose();
  const RowPartition& rows = multiplier.rows();
  const std::size_t n = r.size();
  DoubleVec z(n), p(n), q(n), shadowR = r, shadowP(n);
  for (double previousRho = 1;;) {
    monitor.beginIteration();
    const double rho = M.applyAndDot(r, z, shadowR, rows);
    if (rho == 0) return monitor.breakDown(trueResidual(system, scale, x, r));
    const double beta = rho / std::exchange(previousRho, rho);
    turn(rows, p, beta, z);
    M.applyTransposed(shadowR, z);
    turn(rows, shadowP, beta, z);

    const double alpha = rho / multiplier.multiplyAndDot(p, q, shadowP);
    if (!std::isfinite(alpha)) return monitor.breakDown(trueResidual(system, scale, x, r));
    const double residual = advance(rows, alpha, p, q, x, r) / scale;
    if (!monitor.meets(monitor.report(residual))) {
      transposed.axpy(-alpha, shadowP, shadowR);
    } else if (const auto result = confirmed(monitor, system, scale, x, r)) {
      return *result;
    } else {
      shadowR = r;
      zero(p);
      zero(shadowP);
    }
  }
}

SolverResult stabilizedBiconjugateGradients(const System& system, StartingPoint& start, int maxiter,
                                            double tolerance, DoubleVec& x) {
  const auto& [A, multiplier, b, M] = system;
  auto& [r, scale, startResidual] = start;
  IterationMonitor monitor("BiCGSTAB", startResidual, maxiter, tolerance, IterationMonitor::below,
                           x, residualOfAny(system, scale));

  const RowPartition& rows = multiplier.rows();
  const std::size_t n = r.size();
  DoubleVec shadowR = r, z(n), p(n), v(n), t(n);
  // Again from the true residual, which confirmed() left in r.
  const auto restart = [&, &r = r] {
    shadowR = r;
    zero(p);
    zero(v);
  };
  // A diagonal M is applied in the passes that update p and r.
  const DoubleVec* inverseDiagonal = M.inverseDiagonal();
  for (double previousRho = 1, alpha = 1, omega = 1;;) {
    monitor.beginIteration();
    const double rho = rows.dot(shadowR, r);
    if (rho == 0) return monitor.breakDown(trueResidual(system, scale, x, r));
    const double beta = (alpha / omega) * (rho / std::exchange(previousRho, rho));
    if (inverseDiagonal) {
      rows.forRows([&, &r = r, &d = *inverseDiagonal](std::size_t i) {
        z[i] = (p[i] = r[i] + beta * (p[i] - omega * v[i])) * d[i];
      });
    } else {
      rows.forRows([&, &r = r](std::size_t i) { p[i] = r[i] + beta * (p[i] - omega * v[i]); });
      M.apply(p, z);
    }

    // Half an iteration as in BiCG,
    alpha = rho / multiplier.multiplyAndDot(z, v, shadowR);
    if (!std::isfinite(alpha)) return monitor.breakDown(trueResidual(system, scale, x, r));
    const double residual =
        inverseDiagonal ? advanceAndPrecondition(rows, alpha, z, v, *inverseDiagonal, x, r, z).first
                        : advance(rows, alpha, z, v, x, r);
    if (monitor.meets(monitor.report(residual / scale))) {
      if (const auto result = confirmed(monitor, system, scale, x, r)) return *result;
      restart();
      continue;
    }

    // and half along the preconditioned residual, as far as makes the residual least.
    if (!inverseDiagonal) M.apply(r, z);
    omega = multiplier.multiplyAndDot(z, t, r);
    omega /= rows.dot(t, t);
    if (omega == 0 || !std::isfinite(omega)) {
      return monitor.breakDown(trueResidual(system, scale, x, r));
    }
    if (monitor.meets(monitor.report(advance(rows, omega, z, t, x, r) / scale))) {
      if (const auto result = confirmed(monitor, system, scale, x, r)) return *result;
      restart();
    }
  }
}

}  // namespace

SolverResult solveCG(const SparseMat& A, const DoubleVec& b, const PreconditionerBase& M,
                     int maxiter, double tolerance, DoubleVec& x) {
  return solveScaled("CG", A, b, M, tolerance, x, [&](const System& system, auto& start, auto& x) {
    return conjugateGradients(system, start, maxiter, tolerance, x);
  });
}

SolverResult solveBiCG(const SparseMat& A, const DoubleVec& b, const PreconditionerBase& M,
                       int maxiter, double tolerance, DoubleVec& x) {
  return solveScaled("BiCG", A, b, M, tolerance, x,
                     [&](const System& system, auto& start, auto& x) {
                       return biconjugateGradients(system, start, maxiter, tolerance, x);
                     });
}

SolverResult solveBiCGStab(const SparseMat& A, const DoubleVec& b, const PreconditionerBase& M,
                           int maxiter, double tolerance, DoubleVec& x) {
  return solveScaled("BiCGSTAB", A, b, M, tolerance, x,
                     [&](const System& system, auto& start, auto& x) {
                       return stabilizedBiconjugateGradients(system, start, maxiter, tolerance, x);
                     });
}

}  // namespace zem
