/*
 * Evaluates the displacement and voltage fields at a point and derives strain and electric field
 * from them, looking up each field by name on first use.
 */
#include "engine/material/cstrain.h"

#include "common/runtime/madeatfirstuse.h"

namespace zem {
namespace {

MadeAtFirstUse<const Field*> displacement([]() -> const Field* {
  return &quantityNamed<ThreeVectorField>("Displacement");
});
MadeAtFirstUse<const Field*> voltage([]() -> const Field* {
  return &quantityNamed<ScalarField>("Voltage");
});

}  // namespace

Coord3D computeDisplacement(const ElementEvaluator& at) { return at.vectorValue(**displacement); }

Matrix3 computeDisplacementGradient(const ElementEvaluator& at) {
  return at.vectorGradient(**displacement);
}

SymTensor findGeometricStrain(const ElementEvaluator& at, bool green) {
  const Matrix3 g = computeDisplacementGradient(at);
  // SymTensor keeps the symmetric part. A lone g(0, 0) = 0.1 gives 0.1, or 0.1 + 0.5 * 0.01 =
  // 0.105 for Green's.
  return SymTensor(green ? g + 0.5 * (g.transposed() * g) : g);
}

Coord3D findElectricField(const ElementEvaluator& at) { return -at.gradient(**voltage); }

}  // namespace zem
