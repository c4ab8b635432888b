// A heat source that is the same everywhere.
#pragma once

#include "engine/property/uniformsource.h"

namespace zem {

/// Heat made per unit volume and time, for the balance of "Heat_Flux".
class HeatSourceProp final : public UniformSource {
public:
  HeatSourceProp(PyRef registration, std::string name, double q)
      : UniformSource(std::move(registration), std::move(name), q, "Heat_Flux") {}
};

}  // namespace zem
