/*
 * Turns an eigenstrain e0 into corrections to what the elasticity computes from the full strain: a
 * constant stress in the offset vector, and terms added to the strain and energy outputs.
 */
#include "engine/property/eigenstrain/eigenstrain.h"

#include "engine/IO/propertyoutput.h"
#include "engine/material/cstrain.h"
#include "engine/property/kernels.h"
#include "engine/tensors/symmmatrix.h"

namespace zem {

void addEigenstress(const ElementEvaluator& at, const Elasticity& elasticity, const SymTensor& e0,
                    SmallSystem& system) {
  addTo(system.offsetVector(), elasticity.cijkl(at) * (e0 * -1));
}

void addEigenstrainOutput(const ElementEvaluator& at, const Elasticity& elasticity,
                          const SymTensor& e0, std::string_view ownType,
                          const PropertyOutput& output, OutputVal& value) {
  if (output.name() == "Strain") {
    const std::string type = output.getRegisteredParamName("type");
    if (type == "Elastic") value -= SymmMatrix3(e0);
    // An empty ownType means that no strain type gains e0.
    if (!ownType.empty() && type == ownType) value += SymmMatrix3(e0);
  } else if (output.includesEnergy("Elastic")) {
    // Added to the elasticity's ε : C : ε / 2.
    const SymTensor stress = elasticity.cijkl(at) * e0;
    // This is e0 : C : e0 / 2 - e0 : C : ε, which relies on the symmetry of C. In one dimension
    // with C = 2, ε = 3 and e0 = 1, the elasticity's 9 gets -5, leaving 2 * (3 - 1)² / 2 = 4.
    value += ScalarOutputVal(stress.contract(e0 * 0.5 - elasticity.geometricStrain(at)));
  }
}

Eigenstrain::Eigenstrain(PyRef registration, std::string name, const SymTensor& tensor, Axes axes)
    : TensorProperty(std::move(registration), std::move(name), tensor, axes),
      stress_(quantityNamed<SymmetricTensorFlux>("Stress")) {}

}  // namespace zem
