// Thermal expansion: the eigenstrain α (T - T0), which couples the field "Temperature" into the
// flux "Stress".
#pragma once

#include "engine/property/eigenstrain/eigenstrain.h"

namespace zem {

class ThermalExpansion : public Eigenstrain {
public:
  static constexpr std::string_view type = "ThermalExpansion";

  /// The strain for each degree, along the lab axes. Zero until precompute, unless the orientation
  /// varies.
  SymTensor expansiontensor(const ElementEvaluator& at) const { return tensor(at); }

  /// The temperature's columns, -N C : α. The default flux value adds the offset to them.
  void flux_matrix(const ElementEvaluator& at, NodeRange nodes, const Flux& flux, double time,
                   SmallSystem& system) const override;
  /// The part of the stress that does not depend on the temperature, T0 C : α.
  void flux_offset(const ElementEvaluator& at, const Flux& flux, double time,
                   SmallSystem& system) const override;
  /// Adds the thermal strain to the "Strain" of type "Thermal", and takes it from that of type
  /// "Elastic" and from the energy.
  void output(const ElementEvaluator& at, const PropertyOutput& output,
              OutputVal& value) const override;
  /// The temperature's columns stand in the rows of the force balance, but no displacement's
  /// in those of the heat equation.
  bool is_symmetric_K(const SubProblemBase& subproblem) const override;

protected:
  /// Throws ErrProgrammingError unless the field "Temperature" and the flux "Stress" have been
  /// made.
  ThermalExpansion(PyRef registration, std::string name, const SymTensor& alpha, Axes axes,
                   double t0);

private:
  double t0_;
  const ScalarField& temperature_;
};

class IsotropicThermalExpansion final : public ThermalExpansion {
public:
  IsotropicThermalExpansion(PyRef registration, std::string name, double alpha, double t0)
      : ThermalExpansion(std::move(registration), std::move(name), alpha * SymTensor::identity(),
                         Axes::lab, t0) {}
};

class AnisotropicThermalExpansion final : public ThermalExpansion {
public:
  AnisotropicThermalExpansion(PyRef registration, std::string name, const SymTensor& alpha,
                              double t0)
      : ThermalExpansion(std::move(registration), std::move(name), alpha, Axes::crystal, t0) {}
};

}  // namespace zem
