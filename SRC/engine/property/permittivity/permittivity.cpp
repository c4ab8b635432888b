/*
 * Adds the energy density E · ε E / 2 at a point to an output that includes "Electric" energy, and
 * leaves any other output untouched.
 */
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

}  // namespace zem
