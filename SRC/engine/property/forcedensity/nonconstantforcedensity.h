// Body forces that vary in space and time, but not with the displacement.
#pragma once

#include "engine/property/varyingforce.h"

namespace zem {

class NonconstantForceDensity : public VaryingForce<Coord3D> {
protected:
  /// Throws ErrProgrammingError unless the field "Displacement" and the flux "Stress" have been
  /// made.
  NonconstantForceDensity(PyRef registration, std::string name);

  bool depends_on_fields() const override { return false; }
  virtual Coord3D nonconst_force_density(const Coord3D& position, double time) const = 0;

private:
  Coord3D term(const ElementEvaluator& at, double time) const final {
    return nonconst_force_density(at.position(), time);
  }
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
