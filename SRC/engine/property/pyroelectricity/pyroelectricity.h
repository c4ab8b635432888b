// Pyroelectricity: a change of temperature polarizes the material, P = p (T - T0).
#pragma once

#include "engine/property/elasticity/elasticity.h"
#include "engine/property/piezoelectricity/piezoelectricity.h"
#include "engine/property/thermalexpansion/thermalexpansion.h"

namespace zem {

/// The coefficients p are along the crystal axes, turned by the material's orientation if it has
/// one. In the mode "Constant stress" they are corrected for the polarization that the thermal
/// strain brings through piezoelectricity, p - d : C : α, if the material has all three of those
/// properties; without them they stand as given.
class PyroElectricity final : public ElementDegree<FluxProperty> {
public:
  /// Throws ErrProgrammingError unless the field "Temperature" and the flux "Total_Polarization"
  /// have been made.
  PyroElectricity(PyRef registration, std::string name, double px, double py, double pz, double t0,
                  std::string mode);

  /// Finds what the material has, and fails only for a property of the wrong class.
  void cross_reference(Material& material) override;
  void precompute(FEMesh& mesh) override;
  /// Not symmetric where the Coulomb equation and the temperature are both active.
  bool is_symmetric_K(const SubProblemBase& subproblem) const override;

  /// Along the lab axes, corrected in the mode "Constant stress". Computed at the point unless
  /// they are the same everywhere.
  Coord3D coefficients(const ElementEvaluator& at) const;

  void flux_matrix(const ElementEvaluator& at, NodeRange nodes, const Flux& flux, double time,
                   SmallSystem& system) const override;
  void flux_offset(const ElementEvaluator& at, const Flux& flux, double time,
                   SmallSystem& system) const override;
  void static_flux_value(const ElementEvaluator& at, const Flux& flux, double time,
                         SmallSystem& system) const override;
  /// Adds (T - T0) p · E to the total energy.
  void output(const ElementEvaluator& at, const PropertyOutput& output,
              OutputVal& value) const override;

private:
  bool orientationVaries() const {
    return orientation_.get() && !orientation_->constant_in_space();
  }

  const ScalarField& temperature_;
  const VectorFlux& polarization_;
  const Coord3D crystal_;
  Coord3D lab_;
  const double t0_;
  const std::string mode_;
  bool corrected_ = false;
  PropertyLink<OrientationPropBase> orientation_{*this};
  PropertyLink<Elasticity> elasticity_{*this};
  PropertyLink<PiezoElectricity> piezoelectricity_{*this};
  PropertyLink<ThermalExpansion> expansion_{*this};
};

}  // namespace zem
