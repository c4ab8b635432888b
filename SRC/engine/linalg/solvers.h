// The solvers of A x = b.
//
// An iterative solver starts from x and improves it until the relative residual ‖b - A x‖ / ‖b‖
// meets the tolerance; for b = 0 the residual is absolute. The residual that a method updates from
// step to step drifts from that of x, so where the first meets the tolerance, the second is
// computed from b - A x: the solve ends if that meets it too, and otherwise starts the method again
// from there, as long as each x so found has a smaller residual than the last. The residual
// returned is that of x. It uses all cores, and gives the same bits on any number of them. A system
// of any finite size is solved as its multiple by powers of two of ordinary size would be, and one
// of ordinary size as it is. Unless x is good enough already, it reports through the calling
// thread's progress named after the method. It throws
//   - ErrProgrammingError if A is not square, or b, x or M is of another order;
//   - ErrInstabilityError if b or the first residual is not finite, or the tolerance is NaN;
//   - ErrConvergenceFailure after `maxiter` iterations, or if the method breaks down;
//   - ErrConvergenceFailure, which names the least residual that x reached, if an x so found has no
//     smaller residual than the last;
//   - ErrInterrupted within an iteration of its progress being stopped;
//   - ErrInstabilityError if the solution is too large or too small for doubles.
// The first two leave x as it was, the one that names a residual leaves the x that reached it, and
// the others leave the last iterate in it.
#pragma once

#include "common/values/doublevec.h"
#include "engine/linalg/preconditioner.h"
#include "engine/linalg/sparsemat.h"

namespace zem {

struct SolverResult {
  int iterations;
  double residual;
};

/// Conjugate gradients, for A and M that are symmetric and definite, positive or negative.
SolverResult solveCG(const SparseMat& A, const DoubleVec& b, const PreconditionerBase& M,
                     int maxiter, double tolerance, DoubleVec& x);

/// Biconjugate gradients. Holds a transposed copy of A while it runs.
SolverResult solveBiCG(const SparseMat& A, const DoubleVec& b, const PreconditionerBase& M,
                       int maxiter, double tolerance, DoubleVec& x);

/// Stabilised biconjugate gradients.
SolverResult solveBiCGStab(const SparseMat& A, const DoubleVec& b, const PreconditionerBase& M,
                           int maxiter, double tolerance, DoubleVec& x);

/// GMRES, restarted after every `restart` steps, which must be at least 1. Its residual is the
/// preconditioned one, ‖M⁻¹ (b - A x)‖ / ‖M⁻¹ b‖. If that meets the tolerance only when it is
/// recomputed at a restart, the count of iterations is one more than the steps taken. A success
/// also means that x's own residual meets the tolerance; a failure names the least that it reached.
SolverResult solveGMRes(const SparseMat& A, const DoubleVec& b, const PreconditionerBase& M,
                        int maxiter, int restart, double tolerance, DoubleVec& x);

/// Dense LU with pivoting, for small systems: it takes 8 n² bytes. A value of A or b that is not
/// finite throws ErrInstabilityError, and leaves x as it was. A singular matrix throws
/// ErrUserError, and leaves b's values in x, as does one so nearly singular that the solution
/// overflows.
void solveDirect(const SparseMat& A, const DoubleVec& b, DoubleVec& x);

}  // namespace zem
