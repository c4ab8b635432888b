/*
 * Supplies the default arithmetic by which a property fills an element's SmallSystem when it gives
 * only part of its law. A missing derivative is made by shifting the mesh's values one at a time,
 * evaluating the flux or force on either side and dividing the difference; a missing flux is made
 * by multiplying the matrix by the values. Since the two flux defaults are each built on the
 * other, a per-thread marker stops the second from calling the first again. Scratch systems hold
 * the intermediate terms, so that the caller's system receives just the final sums.
 */
#include "engine/material/property.h"

#include <Python.h>

#include <algorithm>
#include <cmath>
#include <ostream>

#include "common/python/pythonlock.h"
#include "common/python/pyvalues.h"
#include "common/runtime/scopeexit.h"
#include "engine/linalg/cnonlinearsolver.h"
#include "engine/material/scratchsystem.h"

namespace zem {

// Scales with the value: a degree of freedom of 200 is shifted by 0.002 each way. It is a mutable
// global read at each differencing, so a change acts on the next one.
double deriv_eps = 1e-5;

namespace {

/// The property whose default flux_matrix or static_flux_value this thread is in. The other default
/// then does nothing, or the two would call each other for ever.
thread_local const FluxProperty* computing = nullptr;

// The exchange happens as the guard is made, and the former marker returns when it goes. Saving
// that marker lets one property's default run inside another's. The result must be held in a
// variable, since a discarded guard would undo the mark at once.
auto markComputing(const FluxProperty* property) {
  return ScopeExit([outer = std::exchange(computing, property)] { computing = outer; });
}

void requireColumns(const ElementEvaluator& at, const SmallSystem& system) {
  if (system.ncols() != at.ndof()) {
    throw ErrProgrammingError("The element system was made for another element");
  }
}

/// The least step for a field. One far below the field's other values would be lost in rounding.
double leastStep(const ElementEvaluator& at, const Field& field) {
  double largest = 0;
  for (int node : allNodes(at)) {
    if (!at.hasField(node, field)) continue;
    const int first = at.localindex(node, field);
    for (int i = 0; i < field.ndof(); ++i) {
      largest = std::max(largest, std::abs(at.dofvalue(first + i)));
    }
  }
  // With deriv_eps at 1e-5 and a largest value of 1000, the least step is 1e-10 * 1000 = 1e-7. The
  // fixed floor keeps the step above zero when the whole field is zero, where the division would
  // otherwise be 0 / 0.
  return std::max(0x1p-48, deriv_eps * deriv_eps * largest);
}

/// Adds to one column the central difference of `evaluate`, which fills an empty system and returns
/// the vector that it wrote.
void addDifference(const ElementEvaluator& at, int column, double least, auto evaluate,
                   SmallSparseMatrix& block) {
  // The values are the mesh's own, since a property written in Python reads them there.
  double& dof = const_cast<FEMesh&>(at.mesh()).dofvalues()[at.dofmap()[column]];
  const double value = dof, step = std::max(std::abs(value) * deriv_eps, least);
  // Puts back the exact value saved, also when evaluate throws; adding and subtracting steps could
  // leave a rounding error in the mesh.
  const ScopeExit restore([&] { dof = value; });

  // Two systems are needed because evaluate returns a view into the one it filled, and both views
  // are read together in the loop below.
  ScratchSystem lowerSystem(block.rows(), block.cols()), upperSystem(block.rows(), block.cols());
  const double low = dof = value - step;
  const std::span<const double> lower = evaluate(lowerSystem);
  const double high = dof = value + step;
  const std::span<const double> upper = evaluate(upperSystem);
  // Divides by the distance between the values really stored, since rounding can make it differ
  // slightly from twice the step.
  for (int i = 0; i < block.rows(); ++i) block(i, column) += (upper[i] - lower[i]) / (high - low);
}

/// The same for every active field at those nodes; unless it `varies`, the columns are only marked.
void addDifferences(const ElementEvaluator& at, NodeRange nodes, bool varies, auto evaluate,
                    SmallSparseMatrix& block) {
  const SubProblemBase* const subproblem = at.mesh().getCurrentSubProblem();
  if (!subproblem) throw ErrProgrammingError("Current subproblem not defined");

  for (const Field* field : Field::all()) {
    if (!subproblem->is_active_field(*field)) continue;
    const double least = varies ? leastStep(at, *field) : 0;
    for (int node : nodes) {
      if (!at.hasField(node, *field)) continue;
      const int first = at.localindex(node, *field);
      block.markColumns(first, field->ndof());
      // A field of 3 components whose first index is 6 marks columns 6 to 8 and, if the property
      // varies, costs two evaluations for each of them.
      for (int i = 0; varies && i < field->ndof(); ++i) {
        addDifference(at, first + i, least, evaluate, block);
      }
    }
  }
}

}  // namespace

Property::Property(PyRef registration, std::string name)
    : name_(std::move(name)), registration_(std::move(registration)) {
  // The lock covers the attribute reads. They go through registration_, because the parameter has
  // been moved from by now.
  const PyLock lock;
  classname_ = textOf(attribute(attribute(registration_, "subclass"), "__name__"));
  modulename_ = textOf(attribute(registration_, "modulename"));
}

void Property::require_field(const Field& field) {
  if (std::ranges::count(requiredFields_, &field) == 0) requiredFields_.push_back(&field);
}

bool Property::is_computable(const SubProblemBase& subproblem) const {
  // A property that requires no field is computable everywhere.
  return std::ranges::all_of(
      requiredFields_, [&](const Field* field) { return subproblem.is_defined_field(*field); });
}

std::ostream& operator<<(std::ostream& os, const Property& property) {
  return os << "Property(" << property.name() << ')';
}

// Flux properties

void FluxProperty::make_flux_contributions(const ElementEvaluator& at, const Flux& flux,
                                           double time, const CNonlinearSolver& solver,
                                           SmallSystem& system) const {
  flux_matrix(at, allNodes(at), flux, time, system);
  flux_offset(at, flux, time, system);
  if (solver.needsResidual()) static_flux_value(at, flux, time, system);
}

void FluxProperty::flux_matrix(const ElementEvaluator& at, NodeRange nodes, const Flux& flux,
                               double time, SmallSystem& system) const {
  // Reached when static_flux_value's default is asking for the matrix: this property gives
  // neither, so it adds nothing.
  if (computing == this) return;
  const auto marked = markComputing(this);
  requireColumns(at, system);
  const auto evaluate = [&](SmallSystem& work) {
    static_flux_value(at, flux, time, work);
    return work.fluxVector();
  };
  addDifferences(at, nodes, depends_on_fields(), evaluate, system.stiffness);
}

void FluxProperty::static_flux_value(const ElementEvaluator& at, const Flux& flux, double time,
                                     SmallSystem& system) const {
  if (computing == this) return;
  const auto marked = markComputing(this);
  requireColumns(at, system);

  // The matrix and offset go into a scratch system, because the caller asked for the flux alone
  // and its own stiffness and offset must stay untouched.
  ScratchSystem work(system.nrows(), system.ncols());
  // If a field is missing, the first attempt may have stopped halfway. Its terms are dropped
  // before the nodes are asked one by one, or some would count twice.
  if (!unlessFieldMissing([&] { flux_matrix(at, allNodes(at), flux, time, work); })) {
    work.reset();  // At the edge of a subproblem, some of the nodes may yet have the field.
    for (int node : allNodes(at)) {
      unlessFieldMissing([&] { flux_matrix(at, oneNode(node), flux, time, work); });
    }
  }
  unlessFieldMissing([&] { flux_offset(at, flux, time, work); });

  const std::span<double> values = system.fluxVector();
  // For a row with offset 1, entries 2 and 4, and values 3 and 0.5, the sum is 1 + 6 + 2 = 9.
  for (int i = 0; i < system.nrows(); ++i) {
    values[i] += work.offsetVector()[i];
    work.stiffness.forEachMarked(i, [&](int j, double k) { values[i] += k * at.dofvalue(j); });
  }
}

// Equation properties

void EqnProperty::make_equation_contributions(const ElementEvaluator& at, const Equation& equation,
                                              double time, const CNonlinearSolver& solver,
                                              SmallSystem& system) const {
  add_matrices(at, allNodes(at), equation, time, solver.needsJacobian(), system);
  force_value(at, equation, time, system);
}

void EqnProperty::add_matrices(const ElementEvaluator& at, NodeRange nodes,
                               const Equation& equation, double time, bool needsJacobian,
                               SmallSystem& system) const {
  first_time_deriv_matrix(at, nodes, equation, time, system);
  second_time_deriv_matrix(at, nodes, equation, time, system);
  // Skipped when not needed, since the default costs two force evaluations per active degree of
  // freedom.
  if (needsJacobian) force_deriv_matrix(at, nodes, equation, time, system);
}

void EqnProperty::force_deriv_matrix(const ElementEvaluator& at, NodeRange nodes,
                                     const Equation& equation, double time,
                                     SmallSystem& system) const {
  requireColumns(at, system);
  // No marker is needed here: force_value's default adds nothing instead of calling back, so the
  // difference is then zero.
  const auto evaluate = [&](SmallSystem& work) {
    force_value(at, equation, time, work);
    return work.forceVector();
  };
  addDifferences(at, nodes, depends_on_fields(), evaluate, system.force_deriv);
}

}  // namespace zem
