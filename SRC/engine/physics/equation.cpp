#include "engine/physics/equation.h"

#include <ostream>

#include "engine/mesh/element.h"

namespace zem {
namespace {

/// What one row of the element takes from a point's system: the sum of factors[k] times the row
/// sources[k] there.
template <std::size_t N>
struct Combination {
  double of(std::span<const double> vector) const {
    double sum = 0;
    for (std::size_t k = 0; k < N; ++k) sum += factors[k] * vector[sources[k]];
    return sum;
  }

  std::array<int, N> sources;
  std::array<double, N> factors;
};

/// The weak form of an equation: combine(node, component) gives the Combination for that row. Each
/// block or vector is walked on its own, so an empty one costs a single test.
template <class Combine>
class WeakForm {
public:
  WeakForm(const PointShapes& point, int ndof, Combine combine)
      : nodes_(static_cast<int>(point.values.size())), ndof_(ndof), combine_(combine) {}

  void addFlux(const SmallSystem& flux, ElementRows& rows) const {
    add(flux.stiffness, rows.K);
    if (rows.needsJacobian) add(flux.stiffness, rows.J);
    add(flux.damping, rows.C);
    add(flux.mass, rows.M);
    if (!flux.flux_empty() && rows.needsResidual) add(flux.fluxVector(), 1, rows.static_residual);
    if (!flux.offset_empty()) add(flux.offsetVector(), -1, rows.body_rhs);
  }

  void addForces(const SmallSystem& forces, ElementRows& rows) const {
    if (rows.needsJacobian) add(forces.force_deriv, rows.J);
    add(forces.damping, rows.C);
    add(forces.mass, rows.M);
    if (forces.force_empty()) return;
    if (rows.needsResidual) add(forces.forceVector(), 1, rows.static_residual);
    add(forces.forceVector(), -1, rows.body_rhs);
  }

private:
  void add(const SmallSparseMatrix& block, SmallSparseMatrix& sum) const {
    if (block.empty()) return;
    forEachRow([&](int row, const auto& c) { sum.addRows(row, block, c.sources, c.factors); });
  }

  void add(std::span<const double> vector, double sign, DoubleVec& sum) const {
    forEachRow([&](int row, const auto& c) { sum[row] += sign * c.of(vector); });
  }

  void forEachRow(auto visit) const {
    for (int node = 0; node < nodes_; ++node) {
      for (int i = 0; i < ndof_; ++i) visit(node * ndof_ + i, combine_(node, i));
    }
  }

  int nodes_, ndof_;
  Combine combine_;
};

}  // namespace

std::ostream& operator<<(std::ostream& os, const Equation& equation) {
  return os << "Equation(" << equation.name() << ')';
}

FluxEquation::FluxEquation(std::string name, Flux& flux, int ndof, int most)
    : Equation(std::move(name), ndof), flux_(flux) {
  if (ndof > most) throw ErrProgrammingError(concat(*this, " has too many components for ", flux));
  flux.equations_.push_back(this);
}

FluxEquation::~FluxEquation() { std::erase(flux_.equations_, this); }

DivergenceEquation::DivergenceEquation(std::string name, Flux& flux, int ndof)
    : FluxEquation(std::move(name), flux, ndof, flux.divergence_dim()) {}

void DivergenceEquation::make_linear_system(const PointShapes& point,
                                            std::span<const SmallSystem* const> fluxdata,
                                            const SmallSystem& eqndata, ElementRows& rows) const {
  // Integration by parts moves the derivative to the shape function, and changes the sign.
  const auto divergence = [&](int node, int i) {
    const Coord3D g = -point.weight * point.gradients[node];
    return Combination<3>{flux().contraction_map(i), {g[0], g[1], g[2]}};
  };
  const auto force = [&](int node, int i) {
    return Combination<1>{{i}, {point.weight * point.values[node]}};
  };
  if (const SmallSystem* system = fluxdata[flux().index()]) {
    WeakForm(point, ndof(), divergence).addFlux(*system, rows);
  }
  WeakForm(point, ndof(), force).addForces(eqndata, rows);
}

PlaneFluxEquation::PlaneFluxEquation(std::string name, Flux& flux, int ndof)
    : FluxEquation(std::move(name), flux, ndof, static_cast<int>(flux.outofplane_map().size())) {}

void PlaneFluxEquation::make_linear_system(const PointShapes& point,
                                           std::span<const SmallSystem* const> fluxdata,
                                           const SmallSystem&, ElementRows& rows) const {
  const auto outOfPlane = [&](int node, int i) {
    return Combination<1>{{flux().outofplane_map()[i]}, {-point.weight * point.values[node]}};
  };
  if (const SmallSystem* system = fluxdata[flux().index()]) {
    WeakForm(point, ndof(), outOfPlane).addFlux(*system, rows);
  }
}

int Equation::localindex(const PointData& point, int component) const {
  return point.equations().offset(*this) + checkedIndex(component, ndof());
}

NodalEquation& Equation::nodaleqn(const PointData& point, int component) const {
  return *point.equations().entries()[localindex(point, component)];
}

SmallSystem Equation::initializeSystem(const Element& element) const {
  return SmallSystem(ndof(), element.ndof());
}

int Equation::integration_order(const Element& element) const { return element.shapefun_degree(); }

int DivergenceEquation::integration_order(const Element& element) const {
  return element.dshapefun_degree();
}

}  // namespace zem
