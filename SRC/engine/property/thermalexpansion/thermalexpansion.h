// Thermal expansion: the strain α (T - T0) that a change of temperature brings.
#pragma once

#include "engine/material/property.h"
#include "engine/tensors/symtensor.h"

namespace zem {

/// What other properties of a material read of its thermal expansion.
class ThermalExpansion : public FluxProperty {
public:
  static constexpr std::string_view type = "ThermalExpansion";

  /// The strain for each degree, along the lab axes.
  virtual SymTensor expansiontensor(const ElementEvaluator& at) const = 0;

protected:
  using FluxProperty::FluxProperty;
};

}  // namespace zem
