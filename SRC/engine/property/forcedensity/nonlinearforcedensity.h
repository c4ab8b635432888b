// Body forces that are any function of the place, the time and the displacement.
#pragma once

#include "engine/property/varyingforce.h"

namespace zem {

/// Its derivative is the default one, by differences.
class NonlinearForceDensityNoDeriv : public VaryingForce<Coord3D> {
protected:
  /// Throws ErrProgrammingError unless the field "Displacement" and the flux "Stress" have been
  /// made.
  NonlinearForceDensityNoDeriv(PyRef registration, std::string name);

  virtual Coord3D nonlin_force_density(const Coord3D& position, double time,
                                       const Coord3D& displacement) const = 0;

  const ThreeVectorField& displacement_;

private:
  Coord3D term(const ElementEvaluator& at, double time) const final {
    return nonlin_force_density(at.position(), time, at.vectorValue(displacement_));
  }
};

class NonlinearForceDensity : public NonlinearForceDensityNoDeriv {
public:
  void force_deriv_matrix(const ElementEvaluator& at, NodeRange nodes, const Equation& equation,
                          double time, SmallSystem& system) const override;

protected:
  using NonlinearForceDensityNoDeriv::NonlinearForceDensityNoDeriv;

  /// Entry (i, j) is the derivative of the force's component i by the displacement's component j.
  virtual Matrix3 nonlin_force_density_deriv(const Coord3D& position, double time,
                                             const Coord3D& displacement) const = 0;
};

// Four forces to test solvers with, numbered from 1. Any other number gives none.

Coord3D testForce(int test, const Coord3D& position, double time, const Coord3D& displacement);
Matrix3 testForceDerivative(int test, const Coord3D& position, double time,
                            const Coord3D& displacement);

/// The force of that number, over either base.
template <class Base>
class TestForceLaw : public Base {
public:
  TestForceLaw(PyRef registration, std::string name, int test)
      : Base(std::move(registration), std::move(name)), test_(test) {}

protected:
  Coord3D nonlin_force_density(const Coord3D& position, double time,
                               const Coord3D& displacement) const override {
    return testForce(test_, position, time, displacement);
  }

  int test_;
};

class TestNonlinearForceDensityNoDeriv final : public TestForceLaw<NonlinearForceDensityNoDeriv> {
public:
  using TestForceLaw::TestForceLaw;
};

class TestNonlinearForceDensity final : public TestForceLaw<NonlinearForceDensity> {
public:
  using TestForceLaw::TestForceLaw;

private:
  Matrix3 nonlin_force_density_deriv(const Coord3D& position, double time,
                                     const Coord3D& displacement) const override {
    return testForceDerivative(test_, position, time, displacement);
  }
};

}  // namespace zem
