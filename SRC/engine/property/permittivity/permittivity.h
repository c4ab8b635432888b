// Electrostatics: the polarization is ε E = -ε ∇φ for the voltage φ, and free charge is its source.
#pragma once

#include "engine/property/gradientflux.h"

namespace zem {

/// Relates the flux "Total_Polarization" to the field "Voltage", and has the energy density
/// D · E / 2.
class DielectricPermittivity : public GradientFlux {
public:
  SymTensor permittivityTensor(const ElementEvaluator& at) const { return tensor(at); }

  void output(const ElementEvaluator& at, const PropertyOutput& output,
              OutputVal& value) const override;

protected:
  DielectricPermittivity(PyRef registration, std::string name, const SymTensor& epsilon, Axes axes)
      : GradientFlux(std::move(registration), std::move(name), epsilon, axes, "Voltage",
                     "Total_Polarization") {}
};

class IsoDielectricPermittivity final : public DielectricPermittivity {
public:
  IsoDielectricPermittivity(PyRef registration, std::string name, double epsilon)
      : DielectricPermittivity(std::move(registration), std::move(name),
                               epsilon * SymTensor::identity(), Axes::lab) {}
};

class AnisoDielectricPermittivity final : public DielectricPermittivity {
public:
  AnisoDielectricPermittivity(PyRef registration, std::string name, const SymTensor& epsilon)
      : DielectricPermittivity(std::move(registration), std::move(name), epsilon, Axes::crystal) {}
};

/// A density of free charge, which enters the first row of its equation negated, as heat sources
/// do.
class ChargeDensity final : public EqnProperty {
public:
  /// Throws ErrProgrammingError unless the flux "Total_Polarization" has been made.
  ChargeDensity(PyRef registration, std::string name, double rho);

  double rho() const { return rho_; }

  bool constant_in_space() const override { return true; }
  int integration_order(const SubProblemBase&, const Element&) const override { return 0; }
  void force_value(const ElementEvaluator& at, const Equation& equation, double time,
                   SmallSystem& system) const override;

protected:
  bool depends_on_fields() const override { return false; }

private:
  double rho_;
};

}  // namespace zem
