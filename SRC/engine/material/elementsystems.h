// The workspace in which a material sums an element's integration points.
//
//   ElementSystems systems(subproblem, solver);      // serves element after element
//   ElementEvaluator at(mesh, element);
//   material.begin_element(subproblem, element);
//   const int order = material.integrationOrder(subproblem, element);
//   systems.begin(material, at);
//   for (const GaussPoint& point : element.integrator(order)) {
//     at.moveTo(point);
//     material.make_linear_system(at, time, systems);
//   }
//   material.end_element(subproblem, element);
//   for (const Equation* equation : systems.equations()) scatter(systems.rows(*equation));
#pragma once

#include <span>
#include <vector>

#include "engine/material/material.h"
#include "engine/physics/elementrows.h"

namespace zem {

/// Allocates only to grow. The subproblem and the solver must outlive it.
class ElementSystems {
public:
  ElementSystems(const SubProblemBase& subproblem, const CNonlinearSolver& solver)
      : subproblem_(subproblem), solver_(solver) {}

  /// Begins an element of that material, with all rows empty. Throws ErrProgrammingError unless the
  /// material has been precomputed for the subproblem.
  void begin(const Material& material, const ElementEvaluator& at);

  /// Those that are active for the element.
  std::span<const Equation* const> equations() const { return equations_; }
  /// The sums so far, for one of those.
  const ElementRows& rows(const Equation& equation) const { return rows_[equation.index()]; }

private:
  friend class Material;

  const SubProblemBase& subproblem_;
  const CNonlinearSolver& solver_;
  std::vector<const Flux*> fluxes_;
  std::vector<const Equation*> equations_;

  // By the index of the flux or equation
  std::vector<SmallSystem> fluxSystems_, equationSystems_;
  std::vector<const SmallSystem*> fluxdata_;  // null unless the flux is active
  std::vector<ElementRows> rows_;
};

}  // namespace zem
