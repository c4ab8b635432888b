// A material's work on an element: assembly, post-processing and flux values.
#include "engine/material/elementsystems.h"

#include <algorithm>

#include "engine/linalg/cnonlinearsolver.h"
#include "engine/material/scratchsystem.h"

namespace zem {
namespace {

// The pointers keep the order of Quantity::all().
template <class Quantity>
std::vector<const Quantity*> allWith(auto isActive) {
  std::vector<const Quantity*> found;
  for (const Quantity* quantity : Quantity::all()) {
    if (isActive(*quantity)) found.push_back(quantity);
  }
  return found;
}

/// Makes `sum` the total of what contribute(property, system) writes for each active property. Each
/// gets an empty system, since one written in Python may set entries instead of adding to them.
void sumOver(auto properties, const SubProblemBase& subproblem, SmallSystem& sum, auto contribute) {
  // Cleared first, so the sum is empty if no property is active.
  sum.reset();
  bool first = true;
  for (auto* property : properties) {
    if (!subproblem.currently_active_prop(*property)) continue;
    // The first active property writes straight into the empty sum, which saves a scratch system.
    // Later ones must not, since an entry they set would replace what is already summed. Three
    // active properties thus need two scratch terms.
    if (std::exchange(first, false)) {
      contribute(*property, sum);
    } else {
      ScratchSystem term(sum.nrows(), sum.ncols());
      contribute(*property, term);
      sum += term;
    }
  }
}

}  // namespace

// Prepares the systems for one material and the sizes of one element. It has to run before
// make_linear_system, which walks the lists copied here and writes into the systems sized here.
void ElementSystems::begin(const Material& material, const ElementEvaluator& at) {
  const std::span fluxes = subproblem_.active_fluxes(material);
  fluxes_.assign(fluxes.begin(), fluxes.end());
  // Sized by the count of all fluxes, not the active ones, so that index() serves directly as the
  // subscript. The resize must come before the loop takes addresses, as it may move the systems.
  fluxSystems_.resize(Flux::count());
  // A flux that is not active keeps a null pointer, so nothing left from an earlier material can
  // be taken for its data.
  fluxdata_.assign(Flux::count(), nullptr);
  for (const Flux* flux : fluxes_) {
    SmallSystem& system = fluxSystems_[flux->index()];
    system.reset(flux->ndof(), at.ndof());
    fluxdata_[flux->index()] = &system;
  }

  const std::span equations = subproblem_.active_equations(material);
  equations_.assign(equations.begin(), equations.end());
  equationSystems_.resize(Equation::count());
  rows_.resize(Equation::count());
  for (const Equation* equation : equations_) {
    equationSystems_[equation->index()].reset(equation->ndof(), at.ndof());
    ElementRows& rows = rows_[equation->index()];
    // One row for each pair of a function node and an equation component: 4 nodes and 3 components
    // make 12 rows.
    rows.reset(at.nfuncnodes() * equation->ndof(), at.ndof());
    rows.needsJacobian = solver_.needsJacobian();
    rows.needsResidual = solver_.needsResidual();
  }
}

// Stores the active fluxes and equations under this material's id. The lists are a snapshot: one
// activated later does not appear until this is called again.
void Material::cprecompute(SubProblemBase& subproblem) const {
  subproblem.activeFluxes_[objectid()] =
      allWith<Flux>([&](const Flux& flux) { return subproblem.is_active_flux(flux); });
  subproblem.activeEquations_[objectid()] = allWith<Equation>(
      [&](const Equation& equation) { return subproblem.is_active_equation(equation); });
}

void Material::begin_element(const SubProblemBase& subproblem, const Element& element) const {
  for (Property* property : properties()) {
    if (subproblem.currently_active_prop(*property)) property->begin_element(subproblem, element);
  }
}

void Material::end_element(const SubProblemBase& subproblem, const Element& element) const {
  for (Property* property : properties()) {
    if (subproblem.currently_active_prop(*property)) property->end_element(subproblem, element);
  }
}

// Unlike begin_element and end_element, this calls every property, active or not.
void Material::post_process(SubProblemBase& subproblem, const Element& element) const {
  for (const Property* property : properties()) property->post_process(subproblem, element);
}

// The highest order among the active equations that use this flux, or 0 if there are none.
int Flux::eqn_integration_order(const SubProblemBase& subproblem, const Element& element) const {
  int order = 0;
  for (const Equation* equation : equations()) {
    if (subproblem.is_active_equation(*equation)) {
      order = std::max(order, equation->integration_order(element));
    }
  }
  return order;
}

int Material::integrationOrder(const SubProblemBase& subproblem, const Element& element) const {
  int order = 0;
  const auto include = [&](const Equation& equation, auto properties) {
    for (const PhysicalProperty* property : properties) {
      // The integrand is a product of the property's part and the equation's, so their orders add:
      // 2 and 1 need 3. The maximum covers the most demanding pair.
      order = std::max(order, property->integration_order(subproblem, element) +
                                  equation.integration_order(element));
    }
  };
  for (const Flux* flux : subproblem.active_fluxes(*this)) {
    for (const Equation* equation : flux->equations()) include(*equation, get_flux_props(*flux));
  }
  for (const Equation* equation : subproblem.active_equations(*this)) {
    include(*equation, get_eqn_props(*equation));
  }
  return order;
}

// The fluxes go first, because each equation reads their finished systems through fluxdata_. The
// equation's own properties are then summed into eqndata, and both are turned into element rows.
void Material::make_linear_system(const ElementEvaluator& at, double time,
                                  ElementSystems& systems) const {
  for (const Flux* flux : systems.fluxes_) {
    sumOver(get_flux_props(*flux), systems.subproblem_, systems.fluxSystems_[flux->index()],
            [&](FluxProperty& property, SmallSystem& system) {
              // Each property's contribution is enclosed by its own begin_point and end_point,
              // before the next property starts.
              property.begin_point(at, *flux);
              property.make_flux_contributions(at, *flux, time, systems.solver_, system);
              property.end_point(at, *flux);
            });
  }
  for (const Equation* equation : systems.equations_) {
    SmallSystem& eqndata = systems.equationSystems_[equation->index()];
    sumOver(get_eqn_props(*equation), systems.subproblem_, eqndata,
            [&](const EqnProperty& property, SmallSystem& system) {
              property.make_equation_contributions(at, *equation, time, systems.solver_, system);
            });
    equation->make_linear_system(at.shapes(), systems.fluxdata_, eqndata,
                                 systems.rows_[equation->index()]);
  }
}

// All properties of the flux write into the one system that the caller passes, with no scratch
// terms and no reset in between.
void Material::find_fluxdata(const ElementEvaluator& at, const Flux& flux,
                             SmallSystem& system) const {
  for (FluxProperty* property : get_flux_props(flux)) {
    property->begin_point(at, flux);
    unlessFieldMissing([&] { property->flux_value(at, flux, at.mesh().getCurrentTime(), system); });
    property->end_point(at, flux);
  }
}

OutputValue Flux::output(const ElementEvaluator& at) const {
  OutputValue value = newOutputValue();
  // The new output value must have room for as many components as evaluate returns, since the copy
  // does not check.
  std::ranges::copy(evaluate(at), value.values().begin());
  return value;
}

Flux::Values Flux::evaluate(const ElementEvaluator& at) const {
  ScratchSystem system(ndof(), at.ndof());
  // An element without a material skips the properties, and its values are those of the untouched
  // system.
  if (const Material* const material = at.element().material()) {
    if (!material->self_consistent()) throw ErrBadMaterial(material->name());
    material->find_fluxdata(at, *this, system);
  }
  // Copied out, because the scratch system lasts only until the return.
  return {system.fluxVector().begin(), system.fluxVector().end()};
}

std::vector<OutputValue> Element::outputFluxes(const FEMesh& mesh, const Flux& flux,
                                               std::span<const MasterCoord> points) const {
  return atEachPoint(mesh, *this, points, [&](const auto& at) { return flux.output(at); });
}

}  // namespace zem
