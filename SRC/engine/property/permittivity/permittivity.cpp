#include "engine/property/permittivity/permittivity.h"

#include "engine/IO/propertyoutput.h"
#include "engine/material/cstrain.h"

namespace zem {

void DielectricPermittivity::output(const ElementEvaluator& at, const PropertyOutput& output,
                                    OutputVal& value) const {
  if (!output.includesEnergy("Electric")) return;
  const Coord3D e = findElectricField(at);
  value += ScalarOutputVal(dot(permittivityTensor(at) * e, e) / 2);
}

ChargeDensity::ChargeDensity(PyRef registration, std::string name, double rho)
    : EqnProperty(std::move(registration), std::move(name)), rho_(rho) {
  quantityNamed<VectorFlux>("Total_Polarization");
}

void ChargeDensity::force_value(const ElementEvaluator&, const Equation&, double,
                                SmallSystem& system) const {
  system.force_vector_element(0) -= rho_;
}

}  // namespace zem
