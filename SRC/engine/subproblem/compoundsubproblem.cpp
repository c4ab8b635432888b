/*
 * Guards compounds against cycles when an operand is replaced, and joins the materials of a
 * union's two operands.
 */
#include "engine/subproblem/compoundsubproblem.h"

#include <algorithm>

#include "engine/material/material.h"

namespace zem {

bool CompoundSubProblem::dependsOn(const CSubProblem& other) const {
  // Searches down through the operands' own operands, and passes over one that has been freed
  // instead of throwing.
  return this == &other || std::ranges::any_of(operands_, [&](const auto& operand) {
           return operand.get() && operand.get()->dependsOn(other);
         });
}

void CompoundSubProblem::replaceOperand(int i, const CSubProblem& subproblem) {
  // Tested before the operand is stored, because the recursion in dependsOn() might never end on a
  // cycle.
  if (subproblem.dependsOn(*this)) throw ErrSetupError("A subproblem cannot depend on itself.");
  operands_[i] = &subproblem;
  redefined();
}

std::vector<const Material*> CUnionSubProblem::getMaterials() const {
  std::vector<const Material*> materials = operand(0).getMaterials();
  std::ranges::copy(operand(1).getMaterials(), std::back_inserter(materials));
  return sortedByName(std::move(materials));
}

}  // namespace zem
