#include "engine/linalg/iteration.h"

#include <cmath>
#include <limits>
#include <optional>

#include <cxxabi.h>

#include "engine/linalg/vectorloops.h"
#include "engine/zemerror.h"

namespace zem {
namespace {

/// Sizes that are left alone: from 2⁻¹²⁸ to 2¹²⁸. With a right-hand side, a matrix and so an M of
/// such sizes, the solvers' largest sums of squares, of a preconditioned residual or of a product,
/// are within 2^±512 of 1, which leaves 2^510 for the tolerance and the spread of the values.
constexpr int ordinaryExponent = 128;

/// The power of two that brings `largest` to [1, 2), or 0 for a size that is left alone: an
/// ordinary one, none, or one that is not finite.
int normalizingExponent(double largest) {
  if (largest == 0 || !std::isfinite(largest)) return 0;
  const int exponent = std::ilogb(largest);
  return std::abs(exponent) <= ordinaryExponent ? 0 : -exponent;
}

/// to = from times 2^exponent, rounded once. Allocates nothing.
void scaleInto(const DoubleVec& from, int exponent, DoubleVec& to) {
  forComponents(from, [&](std::size_t i) { to[i] = std::scalbn(from[i], exponent); });
}

DoubleVec scaledBy(const DoubleVec& v, int exponent) {
  DoubleVec scaled(v.size());
  scaleInto(v, exponent, scaled);
  return scaled;
}

/// A copy of A times 2^exponent, in two steps, since 2^exponent itself may not be a double.
SparseMat scaledBy(const SparseMat& A, int exponent) {
  SparseMat scaled = A.clone();
  scaled *= std::ldexp(1.0, exponent / 2);
  scaled *= std::ldexp(1.0, exponent - exponent / 2);
  return scaled;
}

/// M⁻¹ times 2^exponent. Where M⁻¹ is not a diagonal, half of the power is applied before it and
/// half after, so that neither step leaves the range of doubles as long as M⁻¹ v is within 2^±500
/// of 2^-exponent v; the bits are those of M⁻¹ scaled exactly. One solve at a time may apply it.
class ScaledPreconditioner : public PreconditionerBase {
public:
  ScaledPreconditioner(const PreconditionerBase& M, int exponent, std::size_t order)
      : M_(M), before_(exponent / 2), after_(exponent - exponent / 2) {
    if (const DoubleVec* d = M.inverseDiagonal()) {
      inverseDiagonal_ = scaledBy(*d, exponent);
    } else {
      work_.resize(order);
    }
  }

  void apply(const DoubleVec& v, DoubleVec& z) const override {
    if (diagonal()) return forComponents(v, [&](std::size_t i) { z[i] = v[i] * (*diagonal())[i]; });
    scaleInto(v, before_, work_);
    M_.apply(work_, z);
    scaleInto(z, after_, z);
  }
  void applyTransposed(const DoubleVec& v, DoubleVec& z) const override {
    if (diagonal()) return apply(v, z);
    scaleInto(v, before_, work_);
    M_.applyTransposed(work_, z);
    scaleInto(z, after_, z);
  }
  double applyAndDot(const DoubleVec& v, DoubleVec& z, const DoubleVec& w,
                     const RowPartition& rows) const override {
    if (!diagonal()) return PreconditionerBase::applyAndDot(v, z, w, rows);
    return rows.sumRows([&, &d = *diagonal()](std::size_t i) {
      const double component = z[i] = v[i] * d[i];
      return w[i] * component;
    });
  }
  const DoubleVec* inverseDiagonal() const override { return diagonal(); }

  std::string_view classname() const override { return M_.classname(); }
  std::string_view modulename() const override { return M_.modulename(); }

private:
  const DoubleVec* diagonal() const { return M_.inverseDiagonal() ? &inverseDiagonal_ : nullptr; }

  const PreconditionerBase& M_;
  int before_, after_;
  DoubleVec inverseDiagonal_;
  mutable DoubleVec work_;
};

/// iterate(), which works on scaledX = 2^exponent x, and then x = 2^-exponent scaledX. An error
/// that leaves the last iterate in scaledX leaves it in x.
SolverResult inUnits(std::string_view method, DoubleVec& x, const DoubleVec& scaledX, int exponent,
                     const std::function<SolverResult()>& iterate) {
  SolverResult result;
  try {
    result = iterate();
  } catch (const abi::__forced_unwind&) {
    throw;
  } catch (...) {
    scaleInto(scaledX, -exponent, x);
    throw;
  }
  scaleInto(scaledX, -exponent, x);
  // A component below the normal doubles is rounded to a multiple of 2^-1074, which is within the
  // rounding of the largest component only while that one is normal.
  const double largest = largestMagnitude(x);
  if (std::isinf(largest) ||
      (largest < std::numeric_limits<double>::min() && largestMagnitude(scaledX) > 0)) {
    throw ErrInstabilityError(concat(method, " solution is out of the range of doubles."));
  }
  return result;
}

}  // namespace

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

double largestMagnitude(const SparseMat& A) {
  return parallelLargest(A.nrows(), A.rowGrain(), [&](std::size_t i) {
    double largest = 0;
    A.forEachInRow(i, [&](int, double value) { largest = largerMagnitude(largest, value); });
    return largest;
  });
}

SolverResult solveScaled(std::string_view method, const SparseMat& A, const DoubleVec& b,
                         const PreconditionerBase& M, double tolerance, DoubleVec& x,
                         const Iterations& iterate) {
  // The methods read b again at the end.
  if (&b == &x) return solveScaled(method, A, DoubleVec(b), M, tolerance, x, iterate);
  checkSystem(A, b, x);
  M.checkFits(b);
  // No residual meets it, or misses it, and the iterations would run to their limit.
  if (std::isnan(tolerance)) throw ErrInstabilityError(concat(method, " tolerance is NaN."));
  // The start is tested with b' = 2^v b and x' = 2^v x, which have its relative residual; the
  // products with A involve no squares.
  const int vectorExponent = normalizingExponent(largestMagnitude(b));
  std::optional<DoubleVec> ownB, ownX;
  if (vectorExponent != 0) {
    ownB = scaledBy(b, vectorExponent);
    ownX = scaledBy(x, vectorExponent);
  }
  const DoubleVec& startB = ownB ? *ownB : b;
  DoubleVec& startX = ownX ? *ownX : x;
  StartingPoint start = startingPoint(method, A, startB, M, startX);
  if (start.residual <= tolerance) return {0, start.residual};

  // The product's setup finds the largest magnitude of A's entries at no cost of its own.
  std::optional<Multiplier> multiplier(std::in_place, A);
  const int matrixExponent = normalizingExponent(multiplier->largestMagnitude());
  if (matrixExponent == 0) {
    if (vectorExponent == 0) return iterate({A, *multiplier, b, M}, start, x);
    return inUnits(method, x, startX, vectorExponent, [&] {
      return iterate({A, *multiplier, startB, M}, start, startX);
    });
  }

  // And the iterations with A' = 2^m A, x'' = 2^(v - m) x and M' = 2^m M.
  multiplier.reset();
  const SparseMat scaledA = scaledBy(A, matrixExponent);
  multiplier.emplace(scaledA);
  std::optional<ScaledPreconditioner> ownM;
  if (M.scalesWithMatrix()) ownM.emplace(M, -matrixExponent, b.size());
  const PreconditionerBase& scaledM = ownM ? *ownM : M;
  const int solutionExponent = vectorExponent - matrixExponent;
  DoubleVec scaledX = scaledBy(x, solutionExponent);
  StartingPoint scaledStart = startingPoint(method, scaledA, startB, scaledM, scaledX);
  return inUnits(method, x, scaledX, solutionExponent, [&] {
    return iterate({scaledA, *multiplier, startB, scaledM}, scaledStart, scaledX);
  });
}

StartingPoint startingPoint(std::string_view method, const SparseMat& A, const DoubleVec& b,
                            const PreconditionerBase& M, const DoubleVec& x) {
  checkSystem(A, b, x);
  M.checkFits(b);
  DoubleVec r = b;
  A.axpy(-1, x, r);
  const double scale = residualScale(b), norm = parallelNorm(r);
  if (!std::isfinite(scale) || !std::isfinite(norm)) {
    // Said of NaNs too, and with this spelling of BiCGSTAB, as callers know it.
    throw ErrInstabilityError(
        concat(method == "BiCGSTAB" ? "BiCGStab" : method, " arguments are infinite."));
  }
  return {std::move(r), scale, norm / scale};
}

IterationMonitor::IterationMonitor(std::string method, double residual, int maxiter,
                                   double tolerance, Test test, DoubleVec& x,
                                   std::function<double(const DoubleVec&)> trueResidualOf)
    : method_(std::move(method)),
      maxiter_(maxiter),
      tolerance_(tolerance),
      test_(test),
      state_{0, residual},
      progress_(method_, residual, tolerance),
      solution_(&x),
      start_(x),
      trueResidualOf_(std::move(trueResidualOf)) {}

void IterationMonitor::beginIteration() {
  if (exhausted()) failWithBest(maxiter_);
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

std::optional<SolverResult> IterationMonitor::confirm(double trueResidual, DoubleVec& x) {
  if (meets(report(trueResidual))) return state_;
  // A residual that is not finite gains nothing on any other, and x cannot go on from it.
  if (!std::isfinite(trueResidual)) failWithBest(state_.iterations);
  if (!best_ || trueResidual < leastResidual_) {
    best_ = x;
    leastResidual_ = trueResidual;
    sinceGain_ = 0;
  } else if (++sinceGain_ >= restartsWithoutGain) {
    failWithBest(state_.iterations);
  }
  return std::nullopt;
}

SolverResult IterationMonitor::breakDown(double trueResidual) {
  if (report(trueResidual) <= tolerance_) return state_;
  failWithBest(state_.iterations, trueResidual);
}

void IterationMonitor::considerStart() {
  if (!start_) return;
  const double residual = trueResidualOf_(*start_);
  if (!best_ || residual < leastResidual_) {
    best_ = std::move(start_);
    leastResidual_ = residual;
  }
  start_.reset();
}

void IterationMonitor::failWithBest(int steps, double residual) {
  // Where no x is kept and that of the method is not known, the method's stays, the last iterate.
  if (best_ || std::isfinite(residual)) considerStart();
  if (!best_ || !(leastResidual_ < residual)) fail(steps);
  *solution_ = *best_;
  fail(steps, leastResidual_);
}

void IterationMonitor::fail(int steps, std::optional<double> reached) {
  progress_.setMessage(method_ + " failed");
  throw ErrConvergenceFailure(method_, steps, reached);
}

}  // namespace zem
