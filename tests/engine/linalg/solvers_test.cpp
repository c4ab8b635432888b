#include "engine/linalg/solvers.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numeric>
#include <optional>
#include <span>

#include <oneapi/tbb/global_control.h>

#include "common/progress/progress.h"
#include "engine/linalg/diagpre.h"
#include "engine/linalg/icpre.h"
#include "engine/linalg/matrices.h"
#include "engine/linalg/multiplier.h"
#include "engine/linalg/preconditionerfactory.h"
#include "engine/linalg/rowpartition.h"
#include "engine/linalg/sparsitypattern.h"
#include "engine/zemerror.h"
#include "support/expecterror.h"

namespace zem {
namespace {

struct Method {
  std::string name;
  decltype(&solveCG) solve;
};

/// Without restarts, which on the Laplacian of 300 would take tens of thousands of steps.
SolverResult solveGMRes300(const SparseMat& A, const DoubleVec& b, const PreconditionerBase& M,
                           int maxiter, double tolerance, DoubleVec& x) {
  return solveGMRes(A, b, M, maxiter, 300, tolerance, x);
}

SolverResult solveGMRes8(const SparseMat& A, const DoubleVec& b, const PreconditionerBase& M,
                         int maxiter, double tolerance, DoubleVec& x) {
  return solveGMRes(A, b, M, maxiter, 8, tolerance, x);
}

/// The identity, which runs a callback each time that it is applied.
struct Spy : UnconditionerCore {
  explicit Spy(std::function<void()> callback) : callback(std::move(callback)) {}
  void apply(const DoubleVec& v, DoubleVec& z) const override {
    callback();
    z = v;
  }
  std::function<void()> callback;
};

const UnconditionerCore none;

class EachSolver : public testing::TestWithParam<Method> {
protected:
  const ZEMThreadState thread;  // with no progresses yet

  const std::string name = GetParam().name;
  const decltype(&solveCG) solve = GetParam().solve;
  const SparseMat A = gridMatrix(7, 6);
  const DoubleVec b = sampleVector(42);
  DoubleVec x = DoubleVec(42);
};

INSTANTIATE_TEST_SUITE_P(Methods, EachSolver,
                         testing::Values(Method{"CG", solveCG}, Method{"BiCG", solveBiCG},
                                         Method{"BiCGSTAB", solveBiCGStab},
                                         Method{"GMRES", solveGMRes8}),
                         [](const auto& info) { return info.param.name; });

TEST_P(EachSolver, AgreesWithTheDirectSolverUnderEveryPreconditioner) {
  const auto check = [&](const SparseMat& matrix, const Preconditioner& kind) {
    SCOPED_TRACE(kind.classname());
    DoubleVec direct(b.size()), iterated(b.size(), 1.0);
    solveDirect(matrix, b, direct);
    const auto result = solve(matrix, b, *kind.create_preconditioner(matrix), 100, 1e-12, iterated);
    EXPECT_LE(result.residual, 1e-12);
    EXPECT_TRUE(near(iterated, direct, 1e-10));
  };
  std::vector matrices{A, -1 * A};
  if (name != "CG") matrices.push_back(gridMatrix(7, 6, 0.6));
  for (const SparseMat& matrix : matrices) {
    check(matrix, UnPreconditioner());
    check(matrix, JacobiPreconditioner());
    check(matrix, ILUPreconditioner());
  }
  check(A, ICPreconditioner());
}

TEST_P(EachSolver, GivesTheSameBitsOnAnyNumberOfThreads) {
  const SparseMat large = gridMatrix(250, 151);
  const auto solveOn = [&](int threads) {
    // An arena of its own would not hold: the loops run in theirs.
    const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    DoubleVec y(large.nrows());
    solve(large, sampleVector(y.size()), DiagPreconditionerCore(large), 500, 1e-6, y);
    return y;
  };
  const DoubleVec serial = solveOn(1), rhs = sampleVector(serial.size());
  EXPECT_LT((large * serial - rhs).norm(), 2e-6 * rhs.norm());
  EXPECT_TRUE(solveOn(2) == serial && solveOn(8) == serial && solveOn(15) == serial);
}

/// Jacobi's preconditioner as any other: the solvers apply it in a pass of its own.
struct OpaqueJacobi : PreconditionerBase {
  explicit OpaqueJacobi(const SparseMat& A) : jacobi(A) {}
  void apply(const DoubleVec& v, DoubleVec& z) const override { jacobi.apply(v, z); }
  std::string_view classname() const override { return "OpaqueJacobi"; }
  std::string_view modulename() const override { return "tests"; }
  DiagPreconditionerCore jacobi;
};

TEST_P(EachSolver, GivesTheSameBitsWhereJacobisStepJoinsItsOtherPasses) {
  const SparseMat large = gridMatrix(40, 31);
  const DoubleVec rhs = sampleVector(large.nrows());
  DoubleVec joined(rhs.size()), apart(rhs.size());
  const auto steps = solve(large, rhs, DiagPreconditionerCore(large), 300, 1e-9, joined);
  EXPECT_EQ(solve(large, rhs, OpaqueJacobi(large), 300, 1e-9, apart).iterations, steps.iterations);
  EXPECT_GT(steps.iterations, 10);
  EXPECT_TRUE(joined == apart);
}

TEST_P(EachSolver, MayOverwriteTheRightHandSide) {
  x = b;
  solve(A, x, none, 100, 1e-12, x);
  EXPECT_TRUE(near(A * x, b, 1e-10));
}

/// ‖b - A x‖ / ‖b‖, in long double, which holds the products and squares of any doubles.
long double trueResidual(const SparseMat& A, const DoubleVec& b, const DoubleVec& x) {
  std::vector<long double> r(b.begin(), b.end());
  A.forEachEntry(
      [&](int i, int j, double value) { r[i] -= static_cast<long double>(value) * x[j]; });
  long double squares = 0, rhs = 0;
  for (std::size_t i = 0; i < r.size(); ++i) {
    squares += r[i] * r[i];
    rhs += static_cast<long double>(b[i]) * b[i];
  }
  return std::sqrt(squares / rhs);
}

/// The systems that each method is for, and the preconditioners that fit them.
std::vector<std::pair<SparseMat, std::vector<const Preconditioner*>>> systemsFor(
    const std::string& method) {
  static const UnPreconditioner unpreconditioned;
  static const JacobiPreconditioner jacobi;
  static const ICPreconditioner ic;
  static const ILUPreconditioner ilu;
  std::vector systems{std::pair{
      gridMatrix(3, 1), std::vector<const Preconditioner*>{&unpreconditioned, &jacobi, &ic, &ilu}}};
  if (method != "CG")
    systems.push_back({gridMatrix(5, 4, 0.3), {&unpreconditioned, &jacobi, &ilu}});
  return systems;
}

TEST_P(EachSolver, ConvergesAtAnySizeOrSaysThatTheSolutionIsOutOfRange) {
  // 1e-160 and 1e170 are where sums of squares of b would underflow and overflow.
  const double sizes[] = {1e-300, 1e-170, 1e-160, 1, 1e160, 1e170, 1e300};
  for (const auto& [A, kinds] : systemsFor(name)) {
    const DoubleVec rhs = sampleVector(A.nrows());
    DoubleVec unit(rhs.size());
    solveDirect(A, rhs, unit);
    for (const Preconditioner* kind : kinds) {
      for (const double matrixSize : sizes) {
        for (const double rhsSize : sizes) {
          SCOPED_TRACE(concat(A.nrows(), " unknowns, ", kind->classname(), ", A times ", matrixSize,
                              ", b times ", rhsSize));
          const SparseMat scaledA = matrixSize * A;
          const DoubleVec scaledB = rhsSize * rhs;
          const double solutionSize = rhsSize / matrixSize;  // 0 or infinite where out of range
          const bool inRange = solutionSize >= 1e-305 && solutionSize <= 1e305;
          DoubleVec x(rhs.size());
          try {
            const auto [iterations, residual] =
                solve(scaledA, scaledB, *kind->create_preconditioner(scaledA), 200, 1e-10, x);
            EXPECT_TRUE(inRange) << "x[0] = " << x[0];
            EXPECT_GT(iterations, 0);
            EXPECT_LE(residual, 1e-10);
            EXPECT_LE(trueResidual(scaledA, scaledB, x), 1e-10);
            EXPECT_TRUE(near(x / solutionSize, unit, 1e-9 * unit.norm()));
          } catch (const ErrInstabilityError& error) {
            EXPECT_FALSE(inRange);
            EXPECT_EQ(error.summary(), name + " solution is out of the range of doubles.");
          }
        }
      }
    }
  }
}

/// The residual that a method's tolerance is on, ‖b - A x‖ / ‖b‖, or for GMRES the preconditioned
/// ‖M⁻¹ (b - A x)‖ / ‖M⁻¹ b‖, with b - A x in long double, and M applied to it rounded to doubles.
/// `rounding` bounds how far the same computed in doubles, or more closely, may be from it: that of
/// b - A x, by component γ(k+1) (|b| + |A| |x|) for a row of k entries, and of the norms. M⁻¹ takes
/// it along as long as M⁻¹'s entries are not negative, as those of Jacobi and of an exact
/// factorization of a Laplacian are; a triangular solve adds its own, within the condition of A
/// times u of its result.
struct ToleratedResidual {
  long double exact;
  double rounding;
};
ToleratedResidual toleratedResidual(bool preconditioned, const SparseMat& A, const DoubleVec& b,
                                    const PreconditionerBase& M, const DoubleVec& x) {
  constexpr double u = 0x1p-53;
  std::vector<long double> r(b.begin(), b.end());
  DoubleVec bound(b.size());
  std::vector<int> terms(b.size(), 1);
  for (std::size_t i = 0; i < b.size(); ++i) bound[i] = std::abs(b[i]);
  A.forEachEntry([&](int i, int j, double value) {
    r[i] -= static_cast<long double>(value) * x[j];
    bound[i] += std::abs(value * x[j]);
    ++terms[i];
  });
  for (std::size_t i = 0; i < b.size(); ++i) bound[i] *= terms[i] * u / (1 - terms[i] * u);
  const double norms = 2 * (b.size() + 1) * u;
  if (!preconditioned) {
    long double squares = 0, rhs = 0;
    for (std::size_t i = 0; i < r.size(); ++i) {
      squares += r[i] * r[i];
      rhs += static_cast<long double>(b[i]) * b[i];
    }
    const long double exact = std::sqrt(squares / rhs);
    return {exact, static_cast<double>(bound.norm() / std::sqrt(rhs) + norms * exact)};
  }
  const DoubleVec rounded(r.begin(), r.end());
  const double scale = M.solve(b).norm(), exact = M.solve(rounded).norm() / scale;
  const double solves = 1e5 * u;  // the condition of the Laplacian of 300 is 36,000
  return {exact, M.solve(bound).norm() / scale + (norms + solves) * exact};
}

TEST_P(EachSolver, MeetsItsToleranceInTheTrueResidualOrNamesTheLeastThatItReached) {
  // The 1-D Laplacian of 300, whose condition is about 36,000: near 1e-13 the residuals that the
  // methods update fall far below the true ones, which without an exact factorization for M stay
  // near 1e-12. Every solve can meet 1e-8.
  const SparseMat laplacian = gridMatrix(300, 1);
  const DoubleVec rhs(laplacian.nrows(), 1.0);
  const UnPreconditioner unpreconditioned;
  const JacobiPreconditioner jacobi;
  const ICPreconditioner ic;
  const ILUPreconditioner ilu;
  const double matrixSizes[] = {1, 0x1p-20, 0x1p50, 1e-6, 3e9};
  const double rhsSizes[] = {1, 0x1p30, 1e-5, 7e12};
  for (const double tolerance : {1e-8, 1e-13}) {
    for (const Preconditioner* kind :
         std::initializer_list<const Preconditioner*>{&unpreconditioned, &jacobi, &ic, &ilu}) {
      for (const double matrixSize : matrixSizes) {
        for (const double rhsSize : rhsSizes) {
          SCOPED_TRACE(concat(kind->classname(), ", A times ", matrixSize, ", b times ", rhsSize,
                              ", to ", tolerance));
          const SparseMat A = matrixSize * laplacian;
          const DoubleVec b = rhsSize * rhs;
          const auto M = kind->create_preconditioner(A);
          DoubleVec x(b.size());
          const auto residual = [&] { return toleratedResidual(name == "GMRES", A, b, *M, x); };
          try {
            const auto method = name == "GMRES" ? solveGMRes300 : solve;
            const double reported = method(A, b, *M, 2000, tolerance, x).residual;
            const auto [exact, rounding] = residual();
            EXPECT_LE(exact, tolerance);
            EXPECT_NEAR(reported, exact, rounding);
          } catch (const ErrConvergenceFailure& error) {
            EXPECT_LT(tolerance, 1e-8) << error.summary();
            int steps = 0;
            double reached = 0;
            const std::string expected =
                name +
                " failed to converge in %d steps; the least residual that it reached was %lg";
            ASSERT_EQ(std::sscanf(error.summary().c_str(), expected.c_str(), &steps, &reached), 2)
                << error.summary();
            EXPECT_GT(reached, tolerance);
            // The x that reached it, written with six digits.
            const auto [exact, rounding] = residual();
            EXPECT_NEAR(reached, exact, rounding + 5e-6 * reached);
          }
        }
      }
    }
  }
}

TEST_P(EachSolver, GivesTheBitsOfAnOrdinarySystemToItsMultiplesByPowersOfTwo) {
  // (matrix, right-hand side) exponents, even for IC's square roots, and never so far apart that
  // the solution leaves the normal doubles.
  const std::pair<int, int> powers[] = {{600, 0},      {-600, 0},   {0, 700},   {0, -700},
                                        {-900, -1000}, {1000, 900}, {-1000, 0}, {200, 180}};
  for (const auto& [A, kinds] : systemsFor(name)) {
    const DoubleVec rhs = sampleVector(A.nrows());
    for (const Preconditioner* kind : kinds) {
      DoubleVec reference(rhs.size()), stopped(rhs.size());
      const auto [iterations, residual] =
          solve(A, rhs, *kind->create_preconditioner(A), 200, 1e-12, reference);
      // An exact factorization takes one step, which leaves no solve to stop before the end.
      const bool stops = iterations > 1;
      if (stops) {
        EXPECT_THROW(solve(A, rhs, *kind->create_preconditioner(A), 1, 1e-12, stopped),
                     ErrConvergenceFailure);
      }
      for (const auto& [matrixPower, rhsPower] : powers) {
        SCOPED_TRACE(concat(A.nrows(), " unknowns, ", kind->classname(), ", A times 2^",
                            matrixPower, ", b times 2^", rhsPower));
        const SparseMat scaledA = std::ldexp(1.0, matrixPower) * A;
        const DoubleVec scaledB = std::ldexp(1.0, rhsPower) * rhs;
        const auto M = kind->create_preconditioner(scaledA);
        const auto expected = [&](const DoubleVec& x) {
          DoubleVec scaled(x.size());
          for (std::size_t i = 0; i < x.size(); ++i) {
            scaled[i] = std::scalbn(x[i], rhsPower - matrixPower);
          }
          return scaled;
        };
        DoubleVec x(rhs.size());
        const auto result = solve(scaledA, scaledB, *M, 200, 1e-12, x);
        EXPECT_EQ(std::pair(result.iterations, result.residual), std::pair(iterations, residual));
        EXPECT_EQ(x, expected(reference));
        // The last iterate of a solve that fails, in the system's units.
        if (stops) {
          zero(x);
          EXPECT_THROW(solve(scaledA, scaledB, *M, 1, 1e-12, x), ErrConvergenceFailure);
          EXPECT_EQ(x, expected(stopped));
        }
      }
    }
  }
}

TEST_P(EachSolver, RefusesValuesThatAreNotFiniteAndLeavesX) {
  const SparseMat tridiagonal = gridMatrix(3, 1);
  const auto with = [&](int i, int j, double value) {
    SparseMat A = tridiagonal.clone();
    A.insert(i, j, value);
    A.consolidate();
    return A;
  };
  const struct {
    SparseMat A;
    DoubleVec b;
  } cases[] = {
      {with(1, 1, NAN), {1, 2, 3}},
      {with(0, 2, INFINITY), {1, 2, 3}},
      {with(2, 2, -INFINITY), {1e300, 2e300, 3e300}},  // a right-hand side that is scaled
      {tridiagonal, {1, NAN, 3}},
      {tridiagonal, {1, 2, INFINITY}},
  };
  const std::string method = name == "BiCGSTAB" ? "BiCGStab" : name;
  for (const auto& [A, rhs] : cases) {
    SCOPED_TRACE(testing::PrintToString(dense(A)) + " x = " + testing::PrintToString(rhs));
    DoubleVec x{1, 2, 3};
    EXPECT_ERROR(solve(A, rhs, none, 50, 1e-10, x), ErrInstabilityError,
                 method + " arguments are infinite.");
    EXPECT_ERROR(solveDirect(A, rhs, x), ErrInstabilityError,
                 "Direct matrix solver arguments are infinite.");
    EXPECT_EQ(x, (DoubleVec{1, 2, 3}));
  }
  // Before, the iterations ran to their limit, and failed to converge, with x spoilt.
  DoubleVec x{1, 2, 3};
  EXPECT_ERROR(solve(tridiagonal, {1, 2, 3}, none, 50, NAN, x), ErrInstabilityError,
               name + " tolerance is NaN.");
  EXPECT_EQ(x, (DoubleVec{1, 2, 3}));
}

TEST_P(EachSolver, ShowsNoProgressWithoutAnIteration) {
  const auto [iterations, residual] = solve(A, DoubleVec(42), none, 0, 0, x);
  EXPECT_EQ(std::pair(iterations, residual), std::pair(0, 0.0));
  EXPECT_THROW(solve(A, DoubleVec(41), none, 9, 1e-9, x), ErrProgrammingError);
  EXPECT_THROW(solve(SparseMat(42, 43), b, none, 9, 1e-9, x), ErrProgrammingError);
  EXPECT_THROW(solve(A, b, DiagPreconditionerCore(SparseMat()), 9, 1e-9, x), ErrProgrammingError);
  x[3] = NAN;
  EXPECT_ERROR(solve(A, b, none, 9, 1e-9, x), ErrInstabilityError,
               (name == "BiCGSTAB" ? "BiCGStab" : name) + " arguments are infinite.");
  EXPECT_THROW(findProgress(name), ErrNoProgress);
}

TEST_P(EachSolver, FinishesItsProgressHoweverItEnds) {
  const auto expectFinished = [&](const std::string& message) {
    EXPECT_TRUE(findProgress(name).finished());
    EXPECT_EQ(findProgress(name).message(), message);
  };
  const double residual = solve(A, b, none, 100, 1e-3, x).residual;
  expectFinished(concat(residual, "/0.001"));

  for (const int maxiter : {0, 3}) {
    EXPECT_ERROR(solve(A, b, none, maxiter, 1e-14, x), ErrConvergenceFailure,
                 concat(name, " failed to converge in ", maxiter, " steps"));
    expectFinished(name + " failed");
  }

  int calls = 0;
  const Spy failing([&] { ++calls < 6 ? void() : throw ErrSetupError("no"); });
  EXPECT_THROW(solve(A, b, failing, 100, 1e-14, x), ErrSetupError);
  EXPECT_TRUE(findProgress(name).finished());

  zero(x);
  calls = 0;
  const Spy stopping([&] { ++calls < 6 ? void() : findProgress(name).stop(); });
  EXPECT_THROW(solve(A, b, stopping, 100, 1e-14, x), ErrInterrupted);
  expectFinished(name + " Interrupted");
  EXPECT_LE(calls, 7);
  EXPECT_LT((A * x - b).norm(), 0.5 * b.norm());
}

TEST_P(EachSolver, FailsOnASingularSystemWithoutSpoilingX) {
  x = {0, 0};
  EXPECT_ERROR(solve(sparse({{1, 0}, {0, 0}}), {0, 1}, none, 50, 1e-9, x), ErrConvergenceFailure,
               name + " failed to converge in 1 steps");
  EXPECT_EQ(x, (DoubleVec{0, 0}));
}

TEST_P(EachSolver, AcceptsAnExactAnswerForAToleranceOfZero) {
  x = {0, 0};
  EXPECT_EQ(solve(2 * identityMatrix(2), {0, 1}, none, 50, 0, x).residual, 0);
  EXPECT_EQ(x, (DoubleVec{0, 0.5}));
}

/// The sum of the terms without error, as nonoverlapping doubles of increasing magnitude (after
/// Shewchuk), rounded once at the end but for the last carries: within an ulp.
double exactSum(std::span<const double> terms) {
  std::vector<double> partials;
  for (double term : terms) {
    std::size_t kept = 0;
    for (double partial : partials) {
      if (std::abs(term) < std::abs(partial)) std::swap(term, partial);
      const double high = term + partial, low = partial - (high - term);
      if (low != 0) partials[kept++] = low;
      term = high;
    }
    partials.resize(kept);
    partials.push_back(term);
  }
  return std::accumulate(partials.begin(), partials.end(), 0.0);
}

/// b - A x by rows, exact but for the final rounding of each: a product is its double and its
/// rounding error, which fma gives exactly. Also the sum of the magnitudes of each row's terms.
std::pair<DoubleVec, DoubleVec> exactResidual(const SparseMat& A, const DoubleVec& b,
                                              const DoubleVec& x) {
  DoubleVec r(b.size()), magnitudes(b.size());
  for (int i = 0; i < A.nrows(); ++i) {
    std::vector<double> terms{b[i]};
    A.forEachInRow(i, [&](int j, double value) {
      const double product = value * x[j];
      terms.insert(terms.end(), {-product, -std::fma(value, x[j], -product)});
      magnitudes[i] += std::abs(product);
    });
    r[i] = exactSum(terms);
    magnitudes[i] += std::abs(b[i]);
  }
  return {r, magnitudes};
}

/// ‖b - A x‖ / ‖b‖, the numerator from the exact residual.
double exactRelativeResidual(const SparseMat& A, const DoubleVec& b, const DoubleVec& x) {
  long double squares = 0, rhs = 0;
  const DoubleVec r = exactResidual(A, b, x).first;
  for (std::size_t i = 0; i < r.size(); ++i) {
    squares += static_cast<long double>(r[i]) * r[i];
    rhs += static_cast<long double>(b[i]) * b[i];
  }
  return static_cast<double>(std::sqrt(squares / rhs));
}

/// The residual of x where b is A x in doubles: nothing but the product's rounding, which a
/// residual in doubles would lose in its own, and which a sum in long double keeps only to a few
/// bits. Each component is within half an ulp of it and (2 k + 1)² u² of the magnitudes of its
/// terms of the exact one; the reference is within an ulp.
void expectTheRoundingOfTheProduct(const Multiplier& multiplier, const SparseMat& A,
                                   const DoubleVec& x) {
  const DoubleVec b = A * x;
  const auto [expected, magnitudes] = exactResidual(A, b, x);
  DoubleVec r(b.size());
  const double norm = multiplier.residual(b, x, r);
  int exact = 0;
  for (int i = 0; i < A.nrows(); ++i) {
    const double ulp = std::nextafter(std::abs(expected[i]), INFINITY) - std::abs(expected[i]);
    const double terms = 2.0 * A.row(i).size() + 1;
    EXPECT_NEAR(r[i], expected[i], 2 * ulp + terms * terms * 0x1p-106 * magnitudes[i]) << i;
    exact += r[i] == expected[i];
  }
  EXPECT_GT(exact, 0.99 * A.nrows());
  EXPECT_GT(norm, 0);
  EXPECT_NEAR(norm, expected.norm(), 1e-14 * norm);
}

TEST(Multiplier, GivesTheBitsOfThePlainProductHoweverRowsShareColumns) {
  // Runs of rows with the same columns, and then three rows whose columns are in the threes of
  // nodes, over and over, enough for several blocks of rows; then a long run of single rows.
  SparseMat A;
  int i = 0;
  for (int base = 0; base < 9 * 400; base += 9) {
    for (const int alike : {3, 1, 2, 4, 7, 2}) {
      for (const int first = i; i < first + alike; ++i) {
        for (int j = first % 3; j < 19; j += 2) A.insert(i, base + j, 1.0 / (1 + i + j));
      }
    }
    for (const int first = i; i < first + 3; ++i) {
      for (const int j : {0, 1, 2, 9, 10, 11, 15, 16, 17}) A.insert(i, base + j, 1.0 / (i + j));
    }
  }
  for (const int first = i; i < first + 70; ++i) {  // each unlike the next
    for (int j = i % 2; j < 19; j += 3) A.insert(i, j, 1.0 / (i + j));
  }
  A.consolidate();
  const Multiplier multiplier(A);
  ASSERT_GT(multiplier.rows().blocks(), 2);
  const DoubleVec x = sampleVector(A.ncols()), w = sampleVector(A.nrows());
  DoubleVec y(A.nrows());
  EXPECT_NEAR(multiplier.multiplyAndDot(x, y, w), dot(w, A * x), 1e-12 * w.norm() * (A * x).norm());
  EXPECT_EQ(y, A * x);
  expectTheRoundingOfTheProduct(multiplier, A, x);
}

TEST(Multiplier, ReadsAViewAsItWouldItsCopy) {
  // The nodes of a vector field on a grid, each coupled to its neighbours, some of them fixed.
  SparseMat A;
  constexpr int nodes = 600;
  for (int n = 0; n < nodes; ++n) {
    for (const int m : {n - 7, n - 1, n, n + 1, n + 7}) {
      if (m < 0 || m >= nodes) continue;
      for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
          A.insert(3 * n + r, 3 * m + c,
                   m == n && r == c ? 20.0 + n % 3 : 1.0 / (1 + r + n + m + c));
        }
      }
    }
  }
  A.consolidate();
  std::vector<int> free(3 * nodes);
  int count = 0;
  for (int k = 0; k < 3 * nodes; ++k) free[k] = (k / 3) % 11 == 0 || k % 17 == 0 ? -1 : count++;
  const DoFMap map = mapOf(free, count);
  const SparseMat view = SparseMat::view(A, map, map), copy(A, map, map);
  ASSERT_TRUE(view.viewed());

  const Multiplier fromView(view), fromCopy(copy);
  EXPECT_TRUE(view.viewed());
  const DoubleVec x = sampleVector(count), w = sampleVector(count);
  DoubleVec y(count), z(count);
  EXPECT_EQ(fromView.multiplyAndDot(x, y, w), fromCopy.multiplyAndDot(x, z, w));
  EXPECT_EQ(y, z);
  EXPECT_EQ(y, copy * x);
  double largest = 0;
  copy.forEachEntry([&](int, int, double value) { largest = std::max(largest, std::abs(value)); });
  EXPECT_EQ(fromView.largestMagnitude(), largest);
  EXPECT_EQ(DiagPreconditionerCore(view).solve(x), DiagPreconditionerCore(copy).solve(x));
  EXPECT_TRUE(view.viewed());
}

/// The fill of a vector field on a chain of nodes, each coupled to the next two, and a scalar row:
/// every position, or all but one of the third node's.
SparseMat chainFill(bool complete, SparsityPattern& pattern) {
  constexpr int nodes = 40;
  std::vector<int> rowGroups;
  Incidence items;
  for (int n = 0; n < nodes; ++n) {
    rowGroups.insert(rowGroups.end(), {n, n, n});
    std::vector<int> groups, columns;
    for (int m = n; m < std::min(n + 3, nodes); ++m) {
      groups.push_back(m);
      columns.insert(columns.end(), {3 * m, 3 * m + 1, 3 * m + 2});
    }
    items.add(groups, columns);
  }
  rowGroups.push_back(nodes);
  items.add(std::vector{nodes}, std::vector{0, 3 * nodes});
  pattern = SparsityPattern(rowGroups, nodes + 1, items);
  SparseMat A;
  A.beginFill(pattern);
  for (int i = 0; i < pattern.nrows(); ++i) {
    for (std::size_t k = 0; k < pattern.rowLength(i); ++k) {
      if (complete || i != 7 || k != 4) A.fillRow(i).addAt(k, 1.0 / (3 + i + 2 * k));
    }
  }
  A.endFill();
  return A;
}

TEST(Multiplier, ReadsTheBlocksOfAFillWhereTheyAre) {
  for (const bool complete : {true, false}) {
    SparsityPattern pattern;
    const SparseMat A = chainFill(complete, pattern);
    EXPECT_FALSE(A.packedRows());
    EXPECT_GE(A.core().tripleOf(0), 0);
    EXPECT_EQ(A.core().tripleOf(7) < 0, !complete);
    EXPECT_EQ(A.core().tripleOf(120), -1);  // the scalar row
    EXPECT_EQ(A.nnonzeros(), pattern.size() - !complete);
    const SparseMat copy = A.clone();
    ASSERT_TRUE(copy.packedRows());
    EXPECT_EQ(dense(A), dense(copy));
    EXPECT_EQ(A.row(5).size(), copy.row(5).size());

    // All of it, and a view without the scalar row and column and three nodes, which leave gaps
    // within the rows of their neighbours and at their ends.
    std::vector<int> kept(A.nrows());
    int count = 0;
    for (int k = 0; k < A.nrows(); ++k) {
      kept[k] = k / 3 == 1 || k / 3 == 5 || k / 3 == 6 || k == 120 ? -1 : count++;
    }
    const SparseMat view = SparseMat::view(A, mapOf(kept, count), mapOf(kept, count));
    const SparseMat viewCopy(copy, mapOf(kept, count), mapOf(kept, count));
    for (const auto& [matrix, expected] : {std::pair(&A, &copy), std::pair(&view, &viewCopy)}) {
      const Multiplier multiplier(*matrix), plain(*expected);
      const DoubleVec x = sampleVector(matrix->ncols()), w = sampleVector(matrix->nrows());
      DoubleVec y(matrix->nrows()), z(matrix->nrows());
      EXPECT_EQ(multiplier.multiplyAndDot(x, y, w), plain.multiplyAndDot(x, z, w));
      EXPECT_EQ(y, *expected * x);
      EXPECT_EQ(*matrix * x, y);
      expectTheRoundingOfTheProduct(multiplier, *matrix, x);
      EXPECT_EQ(DiagPreconditionerCore(*matrix).solve(w),
                DiagPreconditionerCore(*expected).solve(w));
    }
  }
}

TEST(RowPartition, CutsWholeItemsIntoBlocksOfAboutEqualWork) {
  struct Case {
    std::vector<std::size_t> before;
    std::size_t grain;
    std::vector<std::size_t> cuts;
  };
  const std::vector<Case> cases{
      {{0}, 4, {0, 0}},          // nothing to do: one empty block
      {{0, 3, 6}, 100, {0, 2}},  // less than a grain
      {{0, 1, 2, 3, 4, 5, 6, 7, 8}, 2, {0, 2, 4, 6, 8}},
      {{0, 1, 9, 10, 11, 12}, 3, {0, 2, 5}},  // a heavy item takes the blocks that it outweighs
      {{0, 100, 101, 102}, 1, {0, 1, 2, 3}},
  };
  for (const auto& [before, grain, cuts] : cases) EXPECT_EQ(balancedCuts(before, grain), cuts);

  std::vector<std::size_t> many(100001);
  std::iota(many.begin(), many.end(), 0);
  EXPECT_EQ(balancedCuts(many, 1).size(), maxSumBlocks + 1);
  EXPECT_EQ(RowPartition(balancedCuts(many, 1)).rows(), 100000);
  many.resize(maxSumBlocks + 2);
  EXPECT_THROW(RowPartition{many}, ErrProgrammingError);
  EXPECT_THROW(RowPartition({1, 2}), ErrProgrammingError);
  EXPECT_THROW(RowPartition({0, 2, 1}), ErrProgrammingError);
}

class Solvers : public testing::Test {
  const ZEMThreadState thread_;
};

TEST_F(Solvers, TakeTheStepsThatTheoryPredicts) {
  // The right-hand side is made of five eigenvectors, and the factorizations are exact.
  const SparseMat A = gridMatrix(10, 1);
  const auto iterations = [&](auto solve, const PreconditionerBase& M) {
    DoubleVec x(10);
    const int count = solve(A, DoubleVec(10, 1.0), M, 100, 1e-12, x).iterations;
    EXPECT_TRUE(near(x, {5, 9, 12, 14, 15, 15, 14, 12, 9, 5}, 1e-11));
    return count;
  };
  for (const auto solve : {solveCG, solveBiCG, solveBiCGStab, solveGMRes8}) {
    EXPECT_EQ(iterations(solve, none), 5);
    EXPECT_EQ(iterations(solve, ICPreconditionerCore(A)), 1);
    EXPECT_EQ(iterations(solve, ILUPreconditionerCore(A)), 1);
  }
}

TEST_F(Solvers, ReportABreakdownAsAFailure) {
  DoubleVec x(2), y(3);
  EXPECT_ERROR(solveBiCG(sparse({{1, 0}, {1, 1}}), {1, 0}, none, 50, 1e-9, x),
               ErrConvergenceFailure, "BiCG failed to converge in 2 steps");
  EXPECT_ERROR(
      solveBiCGStab(sparse({{1, 0, 0}, {1, 1, 0}, {1, 0, 2}}), {1, 0, 0}, none, 50, 1e-9, y),
      ErrConvergenceFailure, "BiCGSTAB failed to converge in 2 steps");
}

TEST_F(Solvers, GMRESTakesAnyRestartFromOneUp) {
  const SparseMat A = gridMatrix(3, 3, 0.3);
  const DoubleVec answer = sampleVector(9), b = A * answer;
  for (const int restart : {1, INT_MAX}) {
    DoubleVec x(9);
    solveGMRes(A, b, none, INT_MAX, restart, 1e-12, x);
    EXPECT_TRUE(near(x, answer, 1e-10));
    EXPECT_THROW(solveGMRes(A, b, none, 10, 0, 1e-12, x), ErrProgrammingError);
  }
}

TEST_F(Solvers, GoOnFromRestartsThatGainNothingWhileTheLeastTrueResidualStillFalls) {
  // Near 1e-14 the true residual of each restart wanders up and down before it falls below the
  // tolerance. The 1-D Laplacian of 100, and D L D with D = diag(10^(2.5 i / 99)); b_i = sin i.
  // Before, the methods gave up at the first restart that gained nothing: CG, BiCG and BiCGSTAB
  // on D L D at 1e-14 (at 1.35e-14 for CG), and GMRES(8) on the Laplacian at 1e-15 (1.04e-15).
  const int n = 100;
  const SparseMat L = gridMatrix(n, 1);
  SparseMat DLD;
  L.forEachEntry([&](int i, int j, double value) {
    DLD.insert(i, j, std::pow(10.0, 2.5 * i / (n - 1)) * value * std::pow(10.0, 2.5 * j / (n - 1)));
  });
  DLD.consolidate();
  DoubleVec b(n);
  for (int i = 0; i < n; ++i) b[i] = std::sin(i);
  const struct {
    const SparseMat& A;
    const char* name;
    decltype(&solveCG) solve;
    double tolerance;
  } cases[] = {{L, "CG", solveCG, 1e-14},
               {L, "BiCG", solveBiCG, 1e-14},
               {L, "BiCGSTAB", solveBiCGStab, 1e-14},
               {L, "GMRES", solveGMRes8, 1e-14},
               {L, "GMRES", solveGMRes8, 1e-15},
               {DLD, "CG", solveCG, 1e-14},
               {DLD, "BiCG", solveBiCG, 1e-14},
               {DLD, "BiCGSTAB", solveBiCGStab, 1e-14}};
  for (const auto& [A, name, solve, tolerance] : cases) {
    SCOPED_TRACE(concat(name, &A == &L ? " on L" : " on D L D", " to ", tolerance));
    DoubleVec x(n);
    SolverResult result;
    try {
      result = solve(A, b, none, 20000, tolerance, x);
    } catch (const ErrConvergenceFailure& error) {
      ADD_FAILURE() << error.summary();
      continue;
    }
    EXPECT_LT(result.residual, tolerance);
    // And the one of x, summed here apart in long doubles.
    long double squares = 0;
    for (int i = 0; i < n; ++i) {
      long double component = b[i];
      A.forEachInRow(i, [&](int j, double value) { component -= (long double)value * x[j]; });
      squares += component * component;
    }
    EXPECT_LT(std::sqrt(squares) / b.norm(), tolerance);
  }
}

TEST_F(Solvers, ReportSuccessOnlyWhereTheExactResidualMeetsTheTolerance) {
  // A = L + 1e-10 I, L the 1-D Laplacian with Neumann ends, whose rows sum to 0, and b all ones:
  // x is near 1e10, and b - A x cancels terms of 2e10 down to 1e-10 and below. Before, CG, BiCG and
  // BiCGSTAB with IC said that they met 1e-13 with a residual of 0.0, summed in long double, where
  // that of x was 1.8e-10 to 4.5e-10. Each ends either way, on 1 and 3 threads alike.
  const double tolerance = 1e-13;
  // GMRES, whose own residual is the preconditioned one, said so after one step at n = 100 with a
  // residual of 2.85e-14, where that of x was 2.47e-6.
  const Method methods[] = {
      {"CG", solveCG}, {"BiCG", solveBiCG}, {"BiCGSTAB", solveBiCGStab}, {"GMRES", solveGMRes8}};
  for (const int n : {100, 1000, 10000}) {
    SparseMat A;
    for (int i = 0; i < n; ++i) {
      const int neighbours = (i > 0) + (i < n - 1);
      A.insert(i, i, neighbours + 1e-10);
      if (i > 0) A.insert(i, i - 1, -1);
      if (i < n - 1) A.insert(i, i + 1, -1);
    }
    A.consolidate();
    const DoubleVec b(n, 1.0);
    const ICPreconditionerCore M(A);
    for (const auto& [name, solve] : methods) {
      std::optional<DoubleVec> serial;
      for (const int threads : {1, 3}) {
        SCOPED_TRACE(concat(name, ", ", n, " unknowns, ", threads, " threads"));
        const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
        DoubleVec x(n);
        try {
          const auto [iterations, residual] = solve(A, b, M, 2000, tolerance, x);
          const double exact = exactRelativeResidual(A, b, x);
          // Up to the rounding of the norm.
          EXPECT_LE(exact, tolerance * (1 + 4 * n * 0x1p-53));
          if (name != "GMRES") {
            EXPECT_NEAR(residual, exact, 4 * n * 0x1p-53 * exact);
          }
        } catch (const ErrConvergenceFailure& error) {
          double reached = 0;
          int steps = 0;
          const std::string expected =
              name + " failed to converge in %d steps; the least residual that it reached was %lg";
          ASSERT_EQ(std::sscanf(error.summary().c_str(), expected.c_str(), &steps, &reached), 2)
              << error.summary();
          EXPECT_GT(reached, tolerance);
          EXPECT_NEAR(reached, exactRelativeResidual(A, b, x), 5e-6 * reached);
        }
        if (serial) {
          EXPECT_TRUE(x == *serial);
        } else {
          serial = x;
        }
      }
    }
  }
}

TEST_F(Solvers, PutBackTheStartWhereNoXThatTheyReachedHasLessResidual) {
  // From the direct solution of the Laplacian of 300 (1.5e-16), to a tolerance far below what
  // doubles can meet: every restart ends further from b. Before, a failure put back the least of
  // those, 2.7e-16 for CG and BiCG and 3.0e-16 for BiCGSTAB. (GMRES never restarts here, and so
  // leaves its last iterate.)
  const SparseMat A = gridMatrix(300, 1);
  const DoubleVec b = sampleVector(300);
  DoubleVec direct(300);
  solveDirect(A, b, direct);
  const double start = exactRelativeResidual(A, b, direct);
  for (const auto& [name, solve] :
       {Method{"CG", solveCG}, Method{"BiCG", solveBiCG}, Method{"BiCGSTAB", solveBiCGStab}}) {
    SCOPED_TRACE(name);
    DoubleVec x = direct;
    double reached = 0;
    try {
      solve(A, b, none, 5000, 1e-30, x);
      ADD_FAILURE() << "converged";
    } catch (const ErrConvergenceFailure& error) {
      const std::string expected = name +
                                   " failed to converge in 5000 steps; the least residual "
                                   "that it reached was %lg";
      ASSERT_EQ(std::sscanf(error.summary().c_str(), expected.c_str(), &reached), 1)
          << error.summary();
    }
    EXPECT_NEAR(reached, start, 5e-6 * start);
    EXPECT_TRUE(x == direct);
  }
}

TEST_F(Solvers, DirectSumsRepeatsAndRefusesASingularMatrix) {
  SparseMat A = sparse({{0, 1}, {1, 1}});
  DoubleVec x(2);
  solveDirect(A, {2, 3}, x);
  EXPECT_EQ(x, (DoubleVec{1, 2}));
  A.insert(0, 0, 0.5);
  A.insert(0, 0, 0.5);
  EXPECT_ERROR(solveDirect(A, {2, 3}, x), ErrUserError,
               "Direct matrix solver failed. The matrix is probably singular.");
  EXPECT_THROW(solveDirect(A, {1}, x), ErrProgrammingError);
  // Finite, with a solution that is not.
  EXPECT_ERROR(solveDirect(sparse({{1e-300, 0}, {0, 1}}), {1e300, 1}, x), ErrUserError,
               "Direct matrix solver failed. The matrix is probably singular.");
}

}  // namespace
}  // namespace zem
