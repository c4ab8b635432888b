// The displacement, the strain and the electric field at a point.
//
// They are read from the fields "Displacement" and "Voltage". One that has not been made is an
// ErrProgrammingError; one that is not defined on the element is zero.
#pragma once

#include <concepts>
#include <string_view>

#include "engine/physics/elementevaluator.h"
#include "engine/physics/flux.h"
#include "engine/tensors/symtensor.h"

namespace zem {

/// The oldest field or flux of that name. Throws ErrProgrammingError unless there is one, and it is
/// of that class.
template <class Kind>
const Kind& quantityNamed(std::string_view name) {
  const Kind* found = nullptr;
  if constexpr (std::derived_from<Kind, Field>) {
    found = dynamic_cast<const Kind*>(&Field::getField(name));
  } else {
    found = dynamic_cast<const Kind*>(&Flux::getFlux(name));
  }
  if (found) return *found;
  throw ErrProgrammingError(concat('"', name, "\" has the wrong components"));
}

Coord3D computeDisplacement(const ElementEvaluator& at);
/// Entry (i, j) is the derivative of component i along axis j.
Matrix3 computeDisplacementGradient(const ElementEvaluator& at);
/// With G that gradient, the small strain (G + Gᵀ) / 2, or Green's, (G + Gᵀ + Gᵀ G) / 2.
SymTensor findGeometricStrain(const ElementEvaluator& at, bool green);
/// Minus the gradient of the voltage.
Coord3D findElectricField(const ElementEvaluator& at);

}  // namespace zem
