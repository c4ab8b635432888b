/*
 * Turns boundary conditions into changes of a linearized system. A prescribed flux is integrated
 * point by point: the callable gives its normal component, the flux hands that to its active
 * equations, and a divergence equation spreads it over the element's function nodes through
 * applyForceBC(). A floating condition puts nothing on the right-hand side here. It ties numbers
 * in the system and keeps the offsets in its own profile.
 */
#include "engine/subproblem/boundarycond.h"

#include "engine/physics/elementevaluator.h"
#include "engine/subproblem/csubproblem.h"

namespace zem {

NeumannBCApp::NeumannBCApp(const CSubProblem& subproblem, LinearizedSystem& system,
                           const Flux& flux, const FaceSet& faces)
    : subproblem_(&subproblem), system_(&system), flux_(flux), faces_(&faces) {}

// On the calling thread: the callable is Python's, at every point, and its exception comes back
// pending on the thread that Python called from.
void NeumannBCApp::integrate(const PyRef& callback, const PyRef& data, double time) const {
  const CSubProblem& subproblem = subproblem_.require("condition's subproblem");
  LinearizedSystem& system = system_.require("condition's system");
  for (const auto [face, reversed] : faces_.require("condition's face set").parts()) {
    // One node outside is enough to skip the face whole, since every function node of a face is
    // given a share below.
    if (!face->allNodesAreInSubProblem(subproblem)) continue;
    ElementEvaluator at(subproblem.mesh(), *face);
    // The three extra degrees are for the prescribed flux, of which nothing is known.
    for (const GaussPoint& point : face->integrator(face->shapefun_degree() + 3)) {
      at.moveTo(point);
      const Coord3D normal = at.jacobian().normal();
      // Only the normal that the callable sees is turned for a reversed face. The points, weights
      // and shape functions stay the face's own.
      const FluxNormal value = flux_.BCCallback(at.position(), time, reversed ? -normal : normal,
                                                callback.get(), data.get());
      flux_.boundary_integral(subproblem, system, at, value);
    }
  }
}

void Flux::boundary_integral(const CSubProblem& subproblem, LinearizedSystem& system,
                             const ElementEvaluator& at, const FluxNormal& value) const {
  for (const Equation* equation : equations()) {
    if (subproblem.is_active_equation(*equation)) equation->boundary_integral(system, at, value);
  }
}

void DivergenceEquation::boundary_integral(LinearizedSystem& system, const ElementEvaluator& at,
                                           const FluxNormal& value) const {
  for (int n = 0; n < at.nfuncnodes(); ++n) {
    for (int i = 0; i < ndof(); ++i) {
      // With weight 0.5, shape value 0.25 and a flux component of 8, the node's share is 1.
      const double share = at.weight() * (at.shapeValues()[n] * value[i]);
      applyForceBC(system, *this, at.element().funcnode(n), i, share);
    }
  }
}

void applyForceBC(LinearizedSystem& system, const Equation& equation, const FuncNode& node,
                  int component, double value) {
  system.insert_force_bndy_rhs(equation.nodaleqn(node, component).ndq_index(), value);
}

void FloatBCApp::editmap(LinearizedSystem& system, double value, const FuncNode& node,
                         const Field& field, int component, const Equation& equation,
                         int eqnComponent, int masterDoF, int masterEqn, int masterDeriv,
                         double masterValue) {
  const int dof = system.getSubproblemDoFIndex(node, field, component);
  const int eqn = system.getSubproblemEqnIndex(node, equation, eqnComponent);
  // This and the check of the rate come before anything is tied, so neither error leaves a
  // half-made tie or an offset behind.
  if (dof == DoFMap::unmapped) throw ErrProgrammingError("The slave is not in the subproblem");
  int derivDoF = DoFMap::unmapped;
  // The slave's rate is looked up only if the master has one. Otherwise both go on as unmapped.
  if (masterDeriv != DoFMap::unmapped) {
    const Field* const rate = field.time_derivative();
    if (!rate) throw ErrProgrammingError(concat(field, " has no time derivative"));
    derivDoF = system.getSubproblemDoFIndex(node, *rate, component);
  }
  system.applyFloatBC(dof, masterDoF, eqn, masterEqn, derivDoF, masterDeriv);
  // A new entry starts at 0, so value 5 with master value 3 records 2: the slave is its master
  // plus 2.
  profile_[dof] += value - masterValue;
}

}  // namespace zem
