// Materials: named sets of properties, and their share of an element's assembly.
#pragma once

#include <algorithm>
#include <iosfwd>
#include <map>
#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/runtime/timestamp.h"
#include "engine/material/property.h"
#include "engine/physics/equation.h"
#include "engine/physics/flux.h"

namespace zem {

class CMicrostructure;
class ElementSystems;
class PixelSet;

/// Properties in the order of their adding. It owns none, and one that is freed drops out.
template <class Kind>
class PropertyList {
public:
  void add(Kind& property) { entries_.emplace_back(&property); }
  /// Removes its first entry, and returns whether it had one.
  bool remove(const Kind& property) {
    const auto found = std::ranges::find(entries_, &property, &WeakRef<Kind>::get);
    if (found == entries_.end()) return false;
    entries_.erase(found);
    return true;
  }

  /// A range of pointers.
  auto living() const {
    return entries_ | std::views::transform(&WeakRef<Kind>::get) |
           std::views::filter(std::identity());
  }

private:
  std::vector<WeakRef<Kind>> entries_;
};

/// A list for each index of a registry, empty until something is added to it.
template <class Kind>
class PropertyLists {
public:
  void add(int index, Kind& property) {
    if (index >= std::ssize(lists_)) lists_.resize(index + 1);
    lists_[index].add(property);
  }
  auto at(int index) const { return (index < std::ssize(lists_) ? lists_[index] : none).living(); }

private:
  static inline const PropertyList<Kind> none;
  std::vector<PropertyList<Kind>> lists_;
};

/// It takes no locks. When it is freed, the voxels and elements that had it have no material.
class Material final : public IdentifiedObject, public WeakTarget {
public:
  Material(std::string name, std::string type) : name_(std::move(name)), type_(std::move(type)) {}

  /// Need not be unique.
  const std::string& name() const { return name_; }
  void rename(std::string name) { name_ = std::move(name); }
  const std::string& type() const { return type_; }
  /// Advances when a property is added or removed.
  const TimeStamp& getTimeStamp() const { return timeStamp_; }
  /// The application layer's verdict. Flux::evaluate refuses a material without it.
  bool self_consistent() const { return selfConsistent_; }
  void set_consistency(bool consistent) { selfConsistent_ = consistent; }

  // Its properties

  auto properties() const { return properties_.living(); }
  int nProperties() const { return static_cast<int>(std::ranges::distance(properties())); }
  /// Throws ErrBadIndex unless there are that many.
  Property& getProperty(int i) const;
  void add1Property(Property& property);
  /// Throws ErrNoSuchProperty unless it has it.
  void remove1Property(Property& property);

  // What each property is and does. After a change of the list, clear these registries, fill them
  // for every property, and then call each one's cross_reference.

  void clear_xref();
  /// Throws ErrRedundantProperty if the type is taken.
  void registerPropertyType(Property& property, const std::string& type);
  /// These throw ErrProgrammingError unless it is a FluxProperty, or an EqnProperty, or the output
  /// is registered.
  void registerFlux(Property& property, const Flux& flux);
  void registerEqn(Property& property, const Equation& equation);
  void registerOutput(Property& property, std::string_view output);

  /// Null if there is none of that type.
  Property* findProperty(std::string_view type) const;
  /// Throws ErrNoSuchProperty if there is none.
  Property& fetchProperty(std::string_view type) const;
  auto get_flux_props(const Flux& flux) const { return byFlux_.at(flux.index()); }
  auto get_eqn_props(const Equation& equation) const { return byEquation_.at(equation.index()); }
  /// For the PropertyOutput with that index().
  auto outputProperties(int output) const { return byOutput_.at(output); }
  bool contributes_to_flux(const Flux& flux) const { return !get_flux_props(flux).empty(); }
  /// Whether any of its properties is written in Python. Asks them each time, so it follows every
  /// change of the list.
  bool callsPython() const {
    return std::ranges::any_of(properties(), [](const Property* p) { return p->calls_python(); });
  }

  // Assembly; elementsystems.h shows the order of the calls.

  /// Records which fluxes and equations are active in the subproblem now.
  void cprecompute(SubProblemBase& subproblem) const;
  void begin_element(const SubProblemBase& subproblem, const Element& element) const;
  void end_element(const SubProblemBase& subproblem, const Element& element) const;
  /// The highest that any property of an active flux or equation needs, active or not; at least 0.
  int integrationOrder(const SubProblemBase& subproblem, const Element& element) const;
  /// Adds the terms of the integration point to the rows of each active equation.
  void make_linear_system(const ElementEvaluator& at, double time, ElementSystems& systems) const;

  // These reach every property, active or not.

  void post_process(SubProblemBase& subproblem, const Element& element) const;
  /// Adds the flux at the mesh's current time to the system's flux vector. A property that lacks a
  /// field is passed over.
  void find_fluxdata(const ElementEvaluator& at, const Flux& flux, SmallSystem& system) const;

  // Voxels. Those that are not active keep their material. See also materialattribute.h.

  void assignToPixels(CMicrostructure& microstructure, std::span<const ICoord3D> voxels) const;
  void assignToPixelGroup(CMicrostructure& microstructure, const PixelSet& voxels) const;
  void assignToAllPixels(CMicrostructure& microstructure) const;
  /// Takes it off every voxel, active or not, and out of getMaterials(). Returns true.
  bool cleanAttributes(CMicrostructure& microstructure) const;

private:
  std::string name_, type_;
  TimeStamp timeStamp_;
  bool selfConsistent_ = true;

  PropertyList<Property> properties_;
  std::map<std::string, WeakRef<Property>, std::less<>> byType_;
  PropertyLists<FluxProperty> byFlux_;
  PropertyLists<EqnProperty> byEquation_;
  PropertyLists<Property> byOutput_;
};

/// Writes Material('name, Property(a), Property(b)').
std::ostream& operator<<(std::ostream& os, const Material& material);

/// By name, and the older first among namesakes. Names change, so keep no container in this order.
struct MaterialCompare {
  bool operator()(const Material* a, const Material* b) const;
};

/// In the order of MaterialCompare, each once, and without nulls.
std::vector<const Material*> sortedByName(std::vector<const Material*> materials);

}  // namespace zem
