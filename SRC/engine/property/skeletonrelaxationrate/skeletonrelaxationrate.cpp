/*
 * Turns an element's homogeneity energy and the spread of its nodes into a strain, which the
 * material's elasticity converts to an offset of the stress. The strain mixes an isotropic part
 * and a shape part, weighted by alpha and 1 - alpha. The elasticity must be linked by
 * cross_reference before the offset is computed.
 */
#include "engine/property/skeletonrelaxationrate/skeletonrelaxationrate.h"

#include "engine/material/cstrain.h"
#include "engine/mesh/element.h"
#include "engine/mesh/femesh.h"
#include "engine/property/eigenstrain/eigenstrain.h"
#include "engine/property/kernels.h"

namespace zem {

SkeletonRelaxationRate::SkeletonRelaxationRate(PyRef registration, std::string name, double gamma,
                                               double alpha)
    : FluxProperty(std::move(registration), std::move(name)),
      gamma_(gamma),
      alpha_(alpha),
      stress_(quantityNamed<SymmetricTensorFlux>("Stress")) {}

SymmMatrix3 SkeletonRelaxationRate::shapetensor(const Element& element) {
  const int n = element.nnodes();
  Coord3D centroid;
  for (int i = 0; i < n; ++i) centroid += element.position(i);
  centroid = centroid / n;
  SymTensor sums;
  for (int i = 0; i < n; ++i) {
    const Coord3D d = element.position(i) - centroid;
    for (int a = 0; a < 3; ++a) {
      // Only the upper triangle is summed, since the products are symmetric in a and b.
      for (int b = a; b < 3; ++b) sums(a, b) += d[a] * d[b];
    }
  }
  const double trace = sums(0, 0) + sums(1, 1) + sums(2, 2);
  // The trace is zero only when all nodes coincide; every sum is then zero too, and dividing by 1
  // gives zero instead of NaN.
  const double divisor = trace == 0 ? 1 : 2 * trace;
  SymTensor shape = sums * (1 / divisor);
  for (int a = 0; a < 3; ++a) {
    // Equals (sums(a, a) - trace / 3) / divisor, so the diagonal adds up to zero. Sums of 2, 1, 1
    // have trace 4 and divisor 8, and give 1/12, -1/24, -1/24.
    shape(a, a) =
        (0.6666666666666666 * sums(a, a) - 0.3333333333333333 * (trace - sums(a, a))) / divisor;
  }
  return SymmMatrix3(shape);
}

void SkeletonRelaxationRate::flux_offset(const ElementEvaluator& at, const Flux& flux, double,
                                         SmallSystem& system) const {
  requireFlux(flux, stress_, "Unexpected flux.");
  const Element& element = at.element();
  const double h = element.skeletonElement().energyHomogeneity(at.mesh().skeleton());
  const SymTensor relaxing =
      SymTensor::identity() * (alpha_ * h * (1 + h)) + shapetensor(element).tensor() * (1 - alpha_);
  // The element relaxes as a body whose own strain is the opposite: C : e is the stress that
  // squeezes out the inhomogeneity and the elongation.
  addEigenstress(at, *elasticity_, relaxing * -gamma_, system);
}

}  // namespace zem
