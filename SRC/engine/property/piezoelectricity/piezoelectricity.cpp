/*
 * Couples the stress to the voltage and the polarization to the displacement, adding each term to
 * the element system of the flux asked for. The constructor looks up the fields and fluxes, and
 * cross_reference must link the elasticity before a flux or output method runs, since each of them
 * multiplies d by the stiffness or asks for the strain. The output method adds the matching strain
 * and energy to what value already holds.
 */
#include "engine/property/piezoelectricity/piezoelectricity.h"

#include "engine/IO/propertyoutput.h"
#include "engine/material/cstrain.h"
#include "engine/property/kernels.h"
#include "engine/tensors/symmmatrix.h"

namespace zem {

PiezoElectricity::PiezoElectricity(PyRef registration, std::string name, const Rank3Tensor& d,
                                   Axes axes)
    : TensorProperty(std::move(registration), std::move(name), d, axes),
      stress_(quantityNamed<SymmetricTensorFlux>("Stress")),
      voltage_(quantityNamed<ScalarField>("Voltage")),
      polarization_(quantityNamed<VectorFlux>("Total_Polarization")),
      displacement_(quantityNamed<ThreeVectorField>("Displacement")) {}

void PiezoElectricity::cross_reference(Material& material) {
  // The link throws ErrNoSuchProperty if the material has no elasticity, and the base class's step
  // is then not reached.
  elasticity_.link(material);
  TensorProperty::cross_reference(material);
}

// With E = -∇φ, the stress depends on the voltage through eᵀ·∇φ, and the polarization on the
// displacement through e : ∇u.
void PiezoElectricity::flux_matrix(const ElementEvaluator& at, NodeRange nodes, const Flux& flux,
                                   double, SmallSystem& system) const {
  if (&flux == &stress_) {
    const Rank3Tensor e = stressModuli(at);
    // A node's voltage adds N to φ and so ∇N to ∇φ, which makes its column e * ∇N, with one entry
    // for each of the six stress components.
    addScalarColumns(at, nodes, voltage_, system.stiffness,
                     [&](double, const Coord3D& dN) { return e * dN; });
  } else if (&flux == &polarization_) {
    const Rank3Tensor e = stressModuli(at);
    // Each block of e is symmetric, so block(row) * ∇N gives the derivatives of that polarization
    // component by all three displacement components at once.
    addVectorColumns<3>(at, nodes, displacement_, system.stiffness,
                        [&](int row, double, const Coord3D& dN) { return e.block(row) * dN; });
  }
}

void PiezoElectricity::static_flux_value(const ElementEvaluator& at, const Flux& flux, double,
                                         SmallSystem& system) const {
  if (&flux == &stress_) {
    // The factor -1 keeps this in step with the matrix: it works with E, the matrix with ∇φ = -E.
    addTo(system.fluxVector(), stressModuli(at) * findElectricField(at) * -1);
  } else if (&flux == &polarization_) {
    const Rank3Tensor e = stressModuli(at);
    const SymTensor strain = elasticity_->geometricStrain(at);
    addTo(system.fluxVector(),
          Coord3D::generate([&](int i) { return e.block(i).contract(strain); }));
  }
}

void PiezoElectricity::output(const ElementEvaluator& at, const PropertyOutput& output,
                              OutputVal& value) const {
  if (output.name() == "Strain") {
    const std::string kind = output.getRegisteredParamName("type");
    if (kind != "Piezoelectric" && kind != "Elastic") return;
    const SymmMatrix3 strain(dijk(at) * findElectricField(at));
    if (kind == "Piezoelectric") {
      value += strain;
    } else {
      value -= strain;
    }
  } else if (output.name() == "Energy") {
    const std::string kind = output.getEnumParam("etype");
    if (kind != "Total" && kind != "Elastic" && kind != "Electric") return;
    const SymTensor stress = elasticity_->cijkl(at) * (dijk(at) * findElectricField(at));
    const double w = stress.contract(elasticity_->geometricStrain(at));
    // With w = 6, the total loses 6, and the elastic and electric energies lose 3 each, so the
    // parts still add up to the total.
    value -= ScalarOutputVal(kind == "Total" ? w : w / 2);
  }
}

}  // namespace zem
