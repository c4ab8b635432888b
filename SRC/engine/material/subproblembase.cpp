/*
 * Looks up what a subproblem has recorded about materials and properties, keyed by objectid. A
 * material with no entry is an error, while a property with none counts as inactive or not
 * nonlinear.
 */
#include "engine/material/subproblembase.h"

#include "engine/material/material.h"

namespace zem {
namespace {

template <class List>
const List& listOf(const std::unordered_map<int, List>& lists, const Material& material,
                   const char* complaint) {
  const auto found = lists.find(material.objectid());
  // A recorded empty list is returned as it is, so having nothing active stays distinct from never
  // having been recorded.
  if (found == lists.end()) throw ErrProgrammingError(complaint);
  return found->second;
}

// Presence in the set is the flag itself: caching true twice leaves one entry, and caching false
// for an unknown property changes nothing.
void setMembership(std::unordered_set<int>& members, const Property& property, bool member) {
  if (member) {
    members.insert(property.objectid());
  } else {
    members.erase(property.objectid());
  }
}

}  // namespace

std::span<const Flux* const> SubProblemBase::active_fluxes(const Material& material) const {
  return listOf(activeFluxes_, material, "Didn't find flux map for material!");
}

std::span<const Equation* const> SubProblemBase::active_equations(const Material& material) const {
  return listOf(activeEquations_, material, "Didn't find equation map for material!");
}

void SubProblemBase::cache_active_prop(const Property& property, bool active) {
  setMembership(activeProperties_, property, active);
}

bool SubProblemBase::currently_active_prop(const Property& property) const {
  return activeProperties_.contains(property.objectid());
}

void SubProblemBase::cache_nonlinearity_prop(const Property& property, bool nonlinear) {
  setMembership(nonlinearProperties_, property, nonlinear);
}

bool SubProblemBase::currently_nonlinear_prop(const Property& property) const {
  return nonlinearProperties_.contains(property.objectid());
}

}  // namespace zem
