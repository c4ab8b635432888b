// Electrostatics: the polarization is ε E = -ε ∇φ for the voltage φ, and free charge is its source.
#pragma once

#include "engine/property/gradientflux.h"
#include "engine/property/uniformsource.h"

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

/// A density of free charge, for the balance of "Total_Polarization".
class ChargeDensity final : public UniformSource {
public:
  ChargeDensity(PyRef registration, std::string name, double rho)
      : UniformSource(std::move(registration), std::move(name), rho, "Total_Polarization") {}

  double rho() const { return value_; }
};

}  // namespace zem
