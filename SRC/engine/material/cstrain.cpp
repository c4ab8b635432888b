#include "engine/material/cstrain.h"

namespace zem {
namespace {

const Field& displacement() {
  static const Field& field = quantityNamed<ThreeVectorField>("Displacement");
  return field;
}

}  // namespace

Coord3D computeDisplacement(const ElementEvaluator& at) { return at.vectorValue(displacement()); }

Matrix3 computeDisplacementGradient(const ElementEvaluator& at) {
  return at.vectorGradient(displacement());
}

SymTensor findGeometricStrain(const ElementEvaluator& at, bool green) {
  const Matrix3 g = computeDisplacementGradient(at);
  return SymTensor(green ? g + 0.5 * (g.transposed() * g) : g);
}

Coord3D findElectricField(const ElementEvaluator& at) {
  static const Field& voltage = quantityNamed<ScalarField>("Voltage");
  return -at.gradient(voltage);
}

}  // namespace zem
