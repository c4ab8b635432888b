// Body forces per unit volume that are the same everywhere, such as weight.
#pragma once

#include "engine/material/property.h"
#include "engine/property/kernels.h"

namespace zem {

/// Adds to the first three rows of a mechanical equation.
class ForceDensity final : public EqnProperty {
public:
  ForceDensity(PyRef registration, std::string name, double gx, double gy, double gz)
      : EqnProperty(std::move(registration), std::move(name)), g_(gx, gy, gz) {}

  double fdensity_x() const { return g_[0]; }
  double fdensity_y() const { return g_[1]; }
  double fdensity_z() const { return g_[2]; }

  bool constant_in_space() const override { return true; }
  int integration_order(const SubProblemBase&, const Element&) const override { return 0; }
  void force_value(const ElementEvaluator&, const Equation&, double,
                   SmallSystem& system) const override {
    addTo(system.forceVector(), g_);
  }

protected:
  bool depends_on_fields() const override { return false; }

private:
  Coord3D g_;
};

}  // namespace zem
