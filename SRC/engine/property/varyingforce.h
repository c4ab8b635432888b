// Forces and sources of an equation that vary from point to point.
#pragma once

#include "engine/material/property.h"
#include "engine/property/kernels.h"

namespace zem {

/// Its terms' polynomial degree is taken to be the element's. A Value is a double for a scalar
/// equation, or a Coord3D for one of three components.
template <class Value>
class VaryingForce : public ElementDegree<EqnProperty, InSpace::varying> {
public:
  void force_value(const ElementEvaluator& at, const Equation&, double time,
                   SmallSystem& system) const override {
    addTo(system.forceVector(), term(at, time));
  }

protected:
  using VaryingForce::ElementDegree::ElementDegree;

  /// As it enters the force vector, so a heat source comes negated.
  virtual Value term(const ElementEvaluator& at, double time) const = 0;
};

}  // namespace zem
