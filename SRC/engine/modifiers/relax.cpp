/*
 * Moves the nodes of a deputy by a displacement solved on its mesh, and shrinks or undoes the move
 * if it makes elements illegal. The steps are gathered in a list first, and the same list then
 * serves to apply, shrink and undo them. The multiplier and the rescale counter outlast a call, so
 * a shrink in one iteration also makes later steps smaller.
 */
#include "engine/modifiers/relax.h"

#include <utility>
#include <vector>

#include "engine/mesh/element.h"
#include "engine/mesh/femesh.h"
#include "engine/physics/field.h"

namespace zem {

Relax::Relax(double alpha, double gamma, int iterations, const RescaleSettings& settings)
    : alpha_(alpha), gamma_(gamma), iterations_(iterations), settings_(settings) {
  if (const auto* yes = dynamic_cast<const YesRescale*>(&settings)) {
    rescaleAllowed_ = true;
    displacementScaleFactor_ = yes->getRescaleRatio();
    maxRescales_ = yes->getMaxRescales();
  }
}

// The caller takes over the copy.
CSkeletonBase* Relax::apply(CSkeletonBase* skeleton) { return skeleton->deputyCopy().release(); }

bool Relax::updateNodePositionsC(CDeputySkeleton& deputy, const FEMesh& mesh) {
  const Field& field = Field::getField("Displacement");
  if (mesh.nelements() < deputy.nelements()) {
    throw ErrProgrammingError(concat("Relax: the mesh has ", mesh.nelements(),
                                     " elements, and the skeleton ", deputy.nelements()));
  }
  deputy.activate();

  // Every displacement is read before any node moves, since moving a node changes the positions
  // that the mesh is read at.
  std::vector<std::pair<CSkeletonNode*, Coord3D>> steps;
  steps.reserve(deputy.nnodes());
  for (CSkeletonNode* node : deputy.nodes()) {
    if (node->nElements() == 0) continue;
    const CSkeletonElement& element = *node->elements().front();
    // Relies on the mesh numbering its elements and their corners as the skeleton does.
    const Element& meshElement = mesh.getElement(element.getIndex());
    const FuncNode& point = *meshElement.getCornerFuncNode(element.getNodeIndexIntoList(*node));
    Coord3D d;
    for (int component = 0; component < 3; ++component) {
      d[component] = field.value(mesh, point, component);
    }
    steps.emplace_back(node, displacementMultiplier_ * d);
  }
  for (const auto& [node, step] : steps) deputy.moveNodeBy(*node, step);

  // Illegality is cached by time stamp, and moving nodes advances none.
  const auto illegal = [&deputy] {
    deputy.backdateIllegalityTimeStamp();
    return deputy.checkIllegality();
  };
  if (!illegal()) return true;
  // The counter is not reset between calls. With a maximum of 3, a call that uses up all three and
  // then undoes its step leaves it at 4, and later calls undo an illegal step at once.
  while (rescaleAllowed_ && rescaleCounter_ < maxRescales_) {
    displacementMultiplier_ *= displacementScaleFactor_;
    for (const auto& [node, step] : steps) node->moveBackScaled(1 - displacementScaleFactor_);
    ++rescaleCounter_;
    if (!illegal()) return false;
  }
  for (const auto& [node, step] : steps) deputy.moveNodeBack(*node);
  ++rescaleCounter_;
  return false;
}

}  // namespace zem
