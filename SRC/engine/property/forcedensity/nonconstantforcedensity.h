// Body forces that vary in space and time, but not with the displacement.
#pragma once

#include "engine/material/property.h"

namespace zem {

class NonconstantForceDensity : public EqnProperty {
public:
  bool constant_in_space() const override { return false; }
  int integration_order(const SubProblemBase&, const Element& element) const override {
    return element.shapefun_degree();
  }
  void force_value(const ElementEvaluator& at, const Equation& equation, double time,
                   SmallSystem& system) const override;

protected:
  /// Throws ErrProgrammingError unless the field "Displacement" and the flux "Stress" have been
  /// made.
  NonconstantForceDensity(PyRef registration, std::string name);

  bool depends_on_fields() const override { return false; }
  virtual Coord3D nonconst_force_density(const Coord3D& position, double time) const = 0;
};

/// Five forces to test solvers with, numbered from 1. Any other number gives none.
class TestNonconstantForceDensity final : public NonconstantForceDensity {
public:
  TestNonconstantForceDensity(PyRef registration, std::string name, int test)
      : NonconstantForceDensity(std::move(registration), std::move(name)), test_(test) {}

private:
  Coord3D nonconst_force_density(const Coord3D& position, double time) const override;

  int test_;
};

}  // namespace zem
