// Mass density: inertia for the balance of forces.
#pragma once

#include "engine/property/ratecoefficient.h"

namespace zem {

/// Enters the equation's mass block as -ρ, against the acceleration of the field "Displacement",
/// since the stress enters its stiffness with the same sign.
class MassDensityProp final : public RateCoefficient {
public:
  MassDensityProp(PyRef registration, std::string name, double rho)
      : RateCoefficient(std::move(registration), std::move(name), "Displacement", 2, -rho) {}
};

}  // namespace zem
