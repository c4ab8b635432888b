// Neumann, force and floating conditions. A Dirichlet condition needs only the system's own
// fixdof(), fixeqn() and find_fix_bndy_rhs().
#pragma once

#include <map>

#include "engine/mesh/edgeset.h"
#include "engine/subproblem/linearizedsystem.h"

namespace zem {

/// Prescribes a flux's normal component on a surface. Integrating after the subproblem, the system
/// or the faces have been freed throws ErrProgrammingError.
class NeumannBCApp {
public:
  NeumannBCApp(const CSubProblem& subproblem, LinearizedSystem& system, const Flux& flux,
               const FaceSet& faces);

  /// Adds the integral over the faces that lie wholly in the subproblem to the system's boundary
  /// forces. See Flux::BCCallback for the callable; what was added before its error stays.
  void integrate(const PyRef& callback, const PyRef& data, double time) const;

private:
  WeakRef<const CSubProblem> subproblem_;
  WeakRef<LinearizedSystem> system_;
  const Flux& flux_;
  WeakRef<const FaceSet> faces_;
};

/// Adds to the boundary force at one node, which enters the right-hand side with a minus sign.
void applyForceBC(LinearizedSystem& system, const Equation& equation, const FuncNode& node,
                  int component, double value);

/// Makes degrees of freedom float together: each slave is its master plus an offset, and its
/// equation is added to the master's.
class FloatBCApp {
public:
  /// Ties one slave, with the offset value - masterValue. The masters are given by the subproblem's
  /// numbers, and masterDeriv is -1 if there is no time derivative.
  void editmap(LinearizedSystem& system, double value, const FuncNode& node, const Field& field,
               int component, const Equation& equation, int eqnComponent, int masterDoF,
               int masterEqn, int masterDeriv, double masterValue);

  /// The offsets, by the slaves' numbers in the subproblem. Those of a slave that was tied twice
  /// add up.
  const std::map<int, double>& profile() const { return profile_; }

private:
  std::map<int, double> profile_;
};

}  // namespace zem
