/*
 * Keeps a material's property list and the lookup tables by type, flux, equation and output that
 * are filled from it. A change of the list moves the time stamp but leaves the tables alone, so
 * the caller must clear and refill them before relying on a lookup. The references are weak, so a
 * freed property vanishes from list and tables without any call here.
 */
#include "engine/material/material.h"

#include <algorithm>
#include <ostream>
#include <tuple>

#include "engine/IO/propertyoutput.h"

namespace zem {
namespace {

template <class Kind>
Kind& asKind(Property& property, std::string_view kind) {
  if (auto* const converted = dynamic_cast<Kind*>(&property)) return *converted;
  throw ErrProgrammingError(concat(property, " is no ", kind));
}

}  // namespace

Property& Material::getProperty(int i) const {
  // The iterator points into the view, so the view needs a name that outlives it. Freed properties
  // are not counted: of A, B and C with B freed, 1 gives C.
  auto list = properties();
  return **std::ranges::next(list.begin(), checkedIndex(i, nProperties()));
}

void Material::add1Property(Property& property) {
  properties_.add(property);
  ++timeStamp_;
}

void Material::remove1Property(Property& property) {
  if (!properties_.remove(property)) throw ErrNoSuchProperty(name_, property.name());
  ++timeStamp_;
}

void Material::clear_xref() {
  byType_.clear();
  byFlux_ = {};
  byEquation_ = {};
  byOutput_ = {};
}

void Material::registerPropertyType(Property& property, const std::string& type) {
  // A type whose property has been freed counts as free, so the assignment below may replace a
  // dead entry.
  if (findProperty(type)) throw ErrRedundantProperty(type);
  byType_[type] = &property;
}

void Material::registerFlux(Property& property, const Flux& flux) {
  byFlux_.add(flux.index(), asKind<FluxProperty>(property, "FluxProperty"));
}

void Material::registerEqn(Property& property, const Equation& equation) {
  byEquation_.add(equation.index(), asKind<EqnProperty>(property, "EqnProperty"));
}

void Material::registerOutput(Property& property, std::string_view output) {
  byOutput_.add(PropertyOutputRegistration::named(output).index(), property);
}

Property* Material::findProperty(std::string_view type) const {
  const auto found = byType_.find(type);
  return found == byType_.end() ? nullptr : found->second.get();
}

Property& Material::fetchProperty(std::string_view type) const {
  if (Property* const property = findProperty(type)) return *property;
  throw ErrNoSuchProperty(name_, std::string(type));
}

std::ostream& operator<<(std::ostream& os, const Material& material) {
  os << "Material('" << material.name();
  for (const Property* property : material.properties()) os << ", " << *property;
  return os << "')";
}

bool MaterialCompare::operator()(const Material* a, const Material* b) const {
  return std::forward_as_tuple(a->name(), a->objectid()) <
         std::forward_as_tuple(b->name(), b->objectid());
}

std::vector<const Material*> sortedByName(std::vector<const Material*> materials) {
  // Nulls go first because the comparison dereferences both pointers. Sorting brings repeats
  // together, which unique needs.
  std::erase(materials, nullptr);
  std::ranges::sort(materials, MaterialCompare());
  materials.erase(std::unique(materials.begin(), materials.end()), materials.end());
  return materials;
}

}  // namespace zem
