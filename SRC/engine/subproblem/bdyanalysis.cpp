/*
 * Sums Gauss-point contributions, each times its weight, over the elements of a set. The flux
 * integral evaluates in the bulk element in front of each face, while the field average stays on
 * the set's own elements and divides by the weights it has summed.
 */
#include "engine/subproblem/bdyanalysis.h"

#include "engine/physics/elementevaluator.h"
#include "engine/physics/flux.h"

namespace zem {
namespace {

/// A face has no material, and so no flux of its own.
const Element& bulkAt(const Element& element) {
  const auto* const face = dynamic_cast<const FaceBoundaryElement*>(&element);
  if (!face) throw ErrSetupError("A flux can only be integrated over faces.");
  if (!face->getFrontBulk()) throw ErrSetupError("The face has no bulk element.");
  return *face->getFrontBulk();
}

}  // namespace

OutputValue integrateFlux(const FEMesh& mesh, const Flux& flux, const SubDimensionalSet& set) {
  OutputValue sum(flux.divergence_components());
  for (const SubDimensionalSet::Part& part : set.parts()) {
    const Element &face = *part.element, &bulk = bulkAt(face);
    ElementEvaluator at(mesh, bulk);
    for (const GaussPoint& point : face.integrator(face.shapefun_degree())) {
      // The evaluator works in the bulk element's master coordinates, not the face's, so the point
      // is carried over by its position in space.
      at.moveTo(bulk.to_master(point.position()));
      const Flux::Values values = flux.evaluate(at);
      sum +=
          flux.contract({values.data(), values.size()}, findNormal(face, point)) * point.weight();
    }
  }
  return sum;
}

OutputValue averageField(const FEMesh& mesh, const Field& field, const SubDimensionalSet& set) {
  OutputValue sum = field.newOutputValue();
  double measure = 0;
  for (const SubDimensionalSet::Part& part : set.parts()) {
    const Element& element = *part.element;
    for (const GaussPoint& point : element.integrator(element.shapefun_degree())) {
      const double weight = point.weight();
      sum += element.outputField(mesh, field, point) * weight;
      // The weights alone add up to the length or area: values 2 and 4 with weights 0.5 and 1.5
      // give 7 / 2 = 3.5.
      measure += weight;
    }
  }
  return sum / measure;
}

}  // namespace zem
