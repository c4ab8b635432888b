// Viscous damping of motion, the same along every axis.
#pragma once

#include "engine/property/ratecoefficient.h"

namespace zem {

/// A force of -coefficient times the velocity of the field "Displacement". It enters the damping
/// block negated, as mass density enters its block.
class IsotropicDampingProp final : public RateCoefficient {
public:
  IsotropicDampingProp(PyRef registration, std::string name, double coefficient)
      : RateCoefficient(std::move(registration), std::move(name), "Displacement", 1, -coefficient) {
  }
};

}  // namespace zem
