// Eigenstrains: strains that a material takes on without stress, such as thermal expansion. With
// one, e0, the stress of the material's elasticity becomes C : (ε - e0).
#pragma once

#include <string_view>

#include "engine/property/elasticity/elasticity.h"

namespace zem {

/// Adds to the offset vector of the flux "Stress" the stress -C : e0 that the eigenstrain causes.
void addEigenstress(const ElementEvaluator& at, const Elasticity& elasticity, const SymTensor& e0,
                    SmallSystem& system);

/// Corrects the elasticity's outputs for the eigenstrain. The "Strain" of the type "Elastic" loses
/// e0, and that of the type `ownType`, if there is one, gains it. The "Energy" of the etypes
/// "Elastic" and "Total" becomes (ε - e0) : C : (ε - e0) / 2, with ε the elasticity's strain.
void addEigenstrainOutput(const ElementEvaluator& at, const Elasticity& elasticity,
                          const SymTensor& e0, std::string_view ownType,
                          const PropertyOutput& output, OutputVal& value);

/// The base of the properties whose eigenstrain is made from a tensor along the lab's axes or the
/// crystal's. Their material needs an "Elasticity", and for the crystal's axes an "Orientation".
class Eigenstrain : public TensorProperty<SymTensor, ElementDegree<FluxProperty>> {
public:
  void cross_reference(Material& material) override {
    elasticity_.link(material);
    TensorProperty::cross_reference(material);
  }

protected:
  /// Throws ErrProgrammingError unless the flux "Stress" has been made.
  Eigenstrain(PyRef registration, std::string name, const SymTensor& tensor, Axes axes);

  PropertyLink<Elasticity> elasticity_{*this};
  const SymmetricTensorFlux& stress_;
};

}  // namespace zem
