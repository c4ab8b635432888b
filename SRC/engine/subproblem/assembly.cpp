// The two passes over a subproblem's elements: assembly before a solve, and post-processing after.
#include "common/progress/progressscope.h"
#include "engine/material/elementsystems.h"
#include "engine/subproblem/csubproblem.h"
#include "engine/subproblem/linearizedsystem.h"

namespace zem {
namespace {

/// The bulk elements, and then the interface elements.
void forEachElement(const CSubProblem& subproblem, ProgressScope& progress, const auto& visit) {
  const auto loop = [&](const std::vector<Element*>& elements, std::string_view pattern) {
    progress.nextLoop(elements.size(), pattern);
    for (const Element* element : elements) {
      visit(*element);
      progress.advance();
    }
  };
  loop(subproblem.elements(), "{} elements");
  loop(subproblem.edgements(), "{} edges");
}

}  // namespace

std::unique_ptr<LinearizedSystem> CSubProblem::new_linear_system(double time) {
  mesh().housekeeping();
  return std::make_unique<LinearizedSystem>(*this, time);
}

void CSubProblem::make_linear_system(LinearizedSystem& system,
                                     const CNonlinearSolver& solver) const {
  ProgressScope progress("Building linear system", 0);
  ElementSystems workspace(*this, solver);
  forEachElement(*this, progress, [&](const Element& element) {
    progress.throwIfStopped();
    element.make_linear_system(*this, workspace, system);
  });
  progress.throwIfStopped();
  system.consolidate();
}

void Element::make_linear_system(const CSubProblem& subproblem, ElementSystems& workspace,
                                 LinearizedSystem& system) const {
  const Material* const substance = material();
  if (!substance) return;

  ElementEvaluator at(subproblem.mesh(), *this);
  substance->begin_element(subproblem, *this);
  const int order = substance->integrationOrder(subproblem, *this);
  workspace.begin(*substance, at);
  for (const GaussPoint& point : integrator(order)) {
    at.moveTo(point);
    substance->make_linear_system(at, system.time(), workspace);
  }
  substance->end_element(subproblem, *this);

  for (const Equation* equation : workspace.equations()) {
    const PerLocalDoF<int> eqnmap = localEqnMap(*equation);
    system.insert(workspace.rows(*equation), {eqnmap.data(), eqnmap.size()}, at.dofmap());
  }
}

void CSubProblem::post_process() {
  ProgressScope progress("Postprocessing", 0);
  forEachElement(*this, progress, [this](const Element& element) { element.post_process(*this); });
}

void Element::post_process(CSubProblem& subproblem) const {
  if (const Material* const substance = material()) substance->post_process(subproblem, *this);
}

}  // namespace zem
