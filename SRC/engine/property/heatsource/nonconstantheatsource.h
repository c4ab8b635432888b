// Heat sources that vary in space and time, but not with the temperature.
#pragma once

#include "engine/property/varyingforce.h"

namespace zem {

/// Enters the first row of its equation negated, as a uniform source does.
class NonconstantHeatSource : public VaryingForce<double> {
protected:
  /// Throws ErrProgrammingError unless the flux "Heat_Flux" has been made.
  NonconstantHeatSource(PyRef registration, std::string name);

  bool depends_on_fields() const override { return false; }
  virtual double nonconst_heat_source(const Coord3D& position, double time) const = 0;

private:
  double term(const ElementEvaluator& at, double time) const final {
    return -nonconst_heat_source(at.position(), time);
  }
};

/// Eight sources to test solvers with, numbered from 1. Any other number gives none.
class TestNonconstantHeatSource final : public NonconstantHeatSource {
public:
  TestNonconstantHeatSource(PyRef registration, std::string name, int test)
      : NonconstantHeatSource(std::move(registration), std::move(name)), test_(test) {}

private:
  double nonconst_heat_source(const Coord3D& position, double time) const override;

  int test_;
};

}  // namespace zem
