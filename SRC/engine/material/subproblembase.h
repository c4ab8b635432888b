// What materials and properties know of a subproblem.
#pragma once

#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/runtime/weakref.h"

namespace zem {

class Equation;
class Field;
class Flux;
class Material;
class Property;

/// The base of CSubProblem. It keeps what is recorded for each material and property, by their
/// serial numbers, so they may be renamed or freed.
///
/// It must be CSubProblem's first base: Python knows both by that name, at one address.
class SubProblemBase : public WeakTarget {
public:
  virtual ~SubProblemBase() = default;

  virtual bool is_defined_field(const Field& field) const = 0;
  virtual bool is_active_field(const Field& field) const = 0;
  virtual bool is_active_flux(const Flux& flux) const = 0;
  virtual bool is_active_equation(const Equation& equation) const = 0;

  /// Those that were active at the material's last cprecompute, oldest first. Before the first,
  /// these throw ErrProgrammingError.
  std::span<const Flux* const> active_fluxes(const Material& material) const;
  std::span<const Equation* const> active_equations(const Material& material) const;

  // Both flags are false until they are cached. A property that is not active adds nothing to an
  // assembly.

  void cache_active_prop(const Property& property, bool active);
  bool currently_active_prop(const Property& property) const;
  void cache_nonlinearity_prop(const Property& property, bool nonlinear);
  bool currently_nonlinear_prop(const Property& property) const;

private:
  friend class Material;

  std::unordered_map<int, std::vector<const Flux*>> activeFluxes_;
  std::unordered_map<int, std::vector<const Equation*>> activeEquations_;
  std::unordered_set<int> activeProperties_, nonlinearProperties_;
};

}  // namespace zem
