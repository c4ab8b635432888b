// Heat capacity: the heat that a rise of temperature stores.
#pragma once

#include "engine/property/ratecoefficient.h"

namespace zem {

/// Adds c times the rate of the field "Temperature" to its equation.
class HeatCapacityProp final : public RateCoefficient {
public:
  HeatCapacityProp(PyRef registration, std::string name, double c)
      : RateCoefficient(std::move(registration), std::move(name), "Temperature", 1, c) {}
};

}  // namespace zem
