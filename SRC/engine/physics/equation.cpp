/*
 * Adds the terms of one integration point to an element's matrices and vectors. Each flux
 * equation's make_linear_system() chooses which rows of a point's system feed a component and what
 * each node multiplies them by, and a WeakForm sums the products into the ElementRows. Everything
 * accumulates, so the rows must be reset before an element's first point and not between its
 * points. Flux equations also enter their flux's list when built and leave it when destroyed.
 */
#include "engine/physics/equation.h"

#include <ostream>

#include <boost/container/small_vector.hpp>

#include "engine/elements/shapefamilies.h"
#include "engine/mesh/element.h"

namespace zem {
namespace {

/// The weak form of an equation at one point: row n * ndof + i of the element takes the sum of
/// factors[n][k] times the row sources[i][k] of a point's system. Each block or vector is walked on
/// its own, so an empty one costs a single test.
template <std::size_t N>
class WeakForm {
public:
  /// source(i) gives the rows of component i, factor(n) the factors of node n.
  WeakForm(const PointShapes& point, int ndof, auto source, auto factor)
      : sources_(ndof), nodes_(point.values.size()) {
    for (int i = 0; i < ndof; ++i) sources_[i] = source(i);
    // Entries past nodes_ stay uninitialized, so both forms of add() stop at nodes_.
    for (std::size_t n = 0; n < nodes_; ++n) factors_[n] = factor(n);
  }

  // The stiffness goes into K at every call and into J on request. The offset does not depend on
  // the unknowns, so it crosses to the right-hand side, hence its minus sign.
  void addFlux(const SmallSystem& flux, ElementRows& rows) const {
    add(flux.stiffness, rows.K);
    if (rows.needsJacobian) add(flux.stiffness, rows.J);
    add(flux.damping, rows.C);
    add(flux.mass, rows.M);
    if (!flux.flux_empty() && rows.needsResidual) add(flux.fluxVector(), 1, rows.static_residual);
    if (!flux.offset_empty()) add(flux.offsetVector(), -1, rows.body_rhs);
  }

  /// Whether addForces() would add anything.
  static bool addsForces(const SmallSystem& forces, const ElementRows& rows) {
    // Keep this in step with addForces(). The force derivative counts only when J is wanted, but a
    // force vector counts even without a residual, since body_rhs takes it too.
    return (rows.needsJacobian && !forces.force_deriv.empty()) || !forces.damping.empty() ||
           !forces.mass.empty() || !forces.force_empty();
  }
  void addForces(const SmallSystem& forces, ElementRows& rows) const {
    // The force derivative enters J alone; K has no share of it, because the force itself goes
    // whole into body_rhs.
    if (rows.needsJacobian) add(forces.force_deriv, rows.J);
    add(forces.damping, rows.C);
    add(forces.mass, rows.M);
    if (forces.force_empty()) return;
    if (rows.needsResidual) add(forces.forceVector(), 1, rows.static_residual);
    add(forces.forceVector(), -1, rows.body_rhs);
  }

private:
  void add(const SmallSparseMatrix& block, SmallSparseMatrix& sum) const {
    sum.addRows<N>(block, {sources_.data(), sources_.size()}, std::span(factors_).first(nodes_));
  }

  void add(std::span<const double> vector, double sign, DoubleVec& sum) const {
    const std::size_t ndof = sources_.size();
    for (std::size_t n = 0; n < nodes_; ++n) {
      for (std::size_t i = 0; i < ndof; ++i) {
        double value = 0;
        // With N = 3, factors {1, 0, 2} and source rows {0, 5, 4}, the value is vector[0] + 2 *
        // vector[4].
        for (std::size_t k = 0; k < N; ++k) value += factors_[n][k] * vector[sources_[i][k]];
        // With two components, component 1 at node 3 goes to row 3 * 2 + 1 = 7.
        sum[n * ndof + i] += sign * value;
      }
    }
  }

  // Up to three components fit inside the object, so building one at each point then needs no
  // heap.
  boost::container::small_vector<std::array<int, N>, 3> sources_;
  std::size_t nodes_;
  std::array<std::array<double, N>, maxElementNodes> factors_;
};

}  // namespace

std::ostream& operator<<(std::ostream& os, const Equation& equation) {
  return os << "Equation(" << equation.name() << ')';
}

FluxEquation::FluxEquation(std::string name, Flux& flux, int ndof, int most)
    : Equation(std::move(name), ndof), flux_(flux) {
  // Thrown before the equation joins the flux's list. The destructor does not run after a throw
  // here, so a later check would leave a dangling pointer in the list.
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
  if (const SmallSystem* system = fluxdata[flux().index()]) {
    const auto gradient = [&](std::size_t n) {
      // The weight and the sign are folded into the factors, so the sums apply them just once.
      const Coord3D g = -point.weight * point.gradients[n];
      return std::array{g[0], g[1], g[2]};
    };
    // The three flux rows that the map names for component i are paired, in order, with the
    // derivatives along the three lab axes.
    const auto contraction = [&](int i) { return flux().contraction_map(i); };
    WeakForm<3>(point, ndof(), contraction, gradient).addFlux(*system, rows);
  }
  // Saves building the factors at every point for an equation without forces.
  if (!WeakForm<1>::addsForces(eqndata, rows)) return;
  const auto own = [](int i) { return std::array{i}; };
  // Forces are not integrated by parts, so they take the plain shape value and keep a positive
  // weight, opposite to the flux term.
  const auto value = [&](std::size_t n) { return std::array{point.weight * point.values[n]}; };
  WeakForm<1>(point, ndof(), own, value).addForces(eqndata, rows);
}

PlaneFluxEquation::PlaneFluxEquation(std::string name, Flux& flux, int ndof)
    : FluxEquation(std::move(name), flux, ndof, static_cast<int>(flux.outofplane_map().size())) {}

void PlaneFluxEquation::make_linear_system(const PointShapes& point,
                                           std::span<const SmallSystem* const> fluxdata,
                                           const SmallSystem&, ElementRows& rows) const {
  if (const SmallSystem* system = fluxdata[flux().index()]) {
    const auto outOfPlane = [&](int i) { return std::array{flux().outofplane_map()[i]}; };
    // No derivative is involved here, so the shape value itself multiplies the flux rows. The sign
    // matches that of the divergence.
    const auto value = [&](std::size_t n) { return std::array{-point.weight * point.values[n]}; };
    WeakForm<1>(point, ndof(), outOfPlane, value).addFlux(*system, rows);
  }
}

int Equation::localindex(const PointData& point, int component) const {
  // The check keeps a component that is too large from reaching the next equation's entries: with
  // offset 2 and two components, only 2 and 3 can result.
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
  // The flux is multiplied by shape function gradients, so their degree counts here, not that of
  // the values.
  return element.dshapefun_degree();
}

}  // namespace zem
