// Equations: the balance laws of a problem, and the terms that each adds to the linearized system.
#pragma once

#include <iosfwd>
#include <span>
#include <string>
#include <string_view>

#include "engine/physics/elementrows.h"
#include "engine/physics/flux.h"
#include "engine/physics/smallsystem.h"

namespace zem {

class CSubProblem;
class Element;
class ElementEvaluator;
class LinearizedSystem;
class NodalEquation;
class PointData;

/// An equation never changes, so any number of threads may assemble with one.
class Equation : public Quantity<Equation>, public PythonExportable<Equation> {
public:
  /// The oldest equation of that name. Throws ErrProgrammingError if there is none.
  static Equation& getEquation(std::string_view name) { return named(name, "Equation"); }

  int dim() const { return ndof(); }
  virtual bool allow_boundary_conditions() const { return false; }
  /// The degree of what the equation multiplies the properties' terms by.
  virtual int integration_order(const Element& element) const;
  /// Zeros, a row for each component and a column for each of the element's degrees of freedom.
  SmallSystem initializeSystem(const Element& element) const;

  /// The component's place among the node's equations. These throw ErrNoSuchField if the equation
  /// is not active there, and ErrBadIndex for a component that it has not.
  int localindex(const PointData& point, int component) const;
  NodalEquation& nodaleqn(const PointData& point, int component) const;

  /// Adds the terms of one integration point to `rows`. `fluxdata` has an entry for each flux, by
  /// its index(), which is null unless the flux is active; `eqndata` is this equation's own system.
  /// All must have the same columns.
  virtual void make_linear_system(const PointShapes& point,
                                  std::span<const SmallSystem* const> fluxdata,
                                  const SmallSystem& eqndata, ElementRows& rows) const = 0;

  /// Adds a Neumann condition's value at one integration point of a face to the boundary forces.
  virtual void boundary_integral(LinearizedSystem&, const ElementEvaluator&,
                                 const FluxNormal&) const {}

  /// Tell a subproblem which fluxes the equation needs there, or no longer needs.
  virtual void activate_fluxes(CSubProblem&) const {}
  virtual void deactivate_fluxes(CSubProblem&) const {}

  virtual IndexP componenttype() const = 0;
  virtual IndexP getIndex(std::string_view name) const = 0;
  virtual IteratorP iterator() const = 0;

  std::string_view modulename() const override { return "radare.SWIG.engine.equation"; }

protected:
  Equation(std::string name, int ndof) : Quantity(this, std::move(name), ndof) {}
};

/// Writes Equation(name).
std::ostream& operator<<(std::ostream& os, const Equation& equation);

/// An equation about a flux, which lists it among its equations() and must outlive it.
class FluxEquation : public Equation {
public:
  ~FluxEquation() override;

  const Flux& flux() const { return flux_; }
  const std::string& fluxname() const { return flux_.name(); }
  void activate_fluxes(CSubProblem& subproblem) const final;
  void deactivate_fluxes(CSubProblem& subproblem) const final;

protected:
  /// Throws ErrProgrammingError if ndof is above `most`, the number that the flux has terms for.
  FluxEquation(std::string name, Flux& flux, int ndof, int most);

private:
  Flux& flux_;
};

/// The divergence of the flux, plus the forces, is zero.
class DivergenceEquation final : public FluxEquation {
public:
  DivergenceEquation(std::string name, Flux& flux, int ndof);

  bool allow_boundary_conditions() const override { return true; }
  int integration_order(const Element& element) const override;
  void make_linear_system(const PointShapes& point, std::span<const SmallSystem* const> fluxdata,
                          const SmallSystem& eqndata, ElementRows& rows) const override;
  void boundary_integral(LinearizedSystem& system, const ElementEvaluator& at,
                         const FluxNormal& value) const override;

  IndexP componenttype() const override { return flux().divergence_componenttype(); }
  IndexP getIndex(std::string_view name) const override { return flux().divergence_getIndex(name); }
  IteratorP iterator() const override { return flux().divergence_iterator(); }
  std::string_view classname() const override { return "DivergenceEquation"; }
};

/// The out-of-plane components of the flux are zero.
class PlaneFluxEquation final : public FluxEquation {
public:
  PlaneFluxEquation(std::string name, Flux& flux, int ndof);

  void make_linear_system(const PointShapes& point, std::span<const SmallSystem* const> fluxdata,
                          const SmallSystem& eqndata, ElementRows& rows) const override;

  IndexP componenttype() const override { return flux().componenttype(); }
  IndexP getIndex(std::string_view name) const override { return flux().getOutOfPlaneIndex(name); }
  IteratorP iterator() const override { return flux().out_of_plane_iterator(); }
  std::string_view classname() const override { return "PlaneFluxEquation"; }
};

/// An equation that has rows but adds nothing to them. Its indices are a scalar's, whatever its
/// size.
class NaturalEquation final : public Equation {
public:
  NaturalEquation(std::string name, int ndof) : Equation(std::move(name), ndof) {}

  void make_linear_system(const PointShapes&, std::span<const SmallSystem* const>,
                          const SmallSystem&, ElementRows&) const override {}

  IndexP componenttype() const override { return IndexP(FieldIndex(Components::scalar())); }
  IndexP getIndex(std::string_view) const override { return componenttype(); }
  IteratorP iterator() const override { return iteratorOver(Components::scalar()); }
  std::string_view classname() const override { return "NaturalEquation"; }
};

}  // namespace zem
