// How a subproblem pairs its unknowns with equations, and numbers both.
#include <algorithm>

#include "engine/subproblem/csubproblem.h"

namespace zem {
namespace {

constexpr int unmapped = DoFMap::unmapped;

/// For each of a node's equations, the place of its degree of freedom at the node, if it has one.
using LocalMap = std::vector<int>;

// Explicit pairs are placed first, then the fields left without one take the first free slots in
// turn. With four equations and pairs in slots 1 and 2, an unpaired field of two components gets
// slots 0 and 3. A slot that nothing takes stays unmapped.
LocalMap localMapOf(const FuncNode& node, const CSubProblem& subproblem,
                    std::span<const CConjugatePair> pairs) {
  LocalMap map(node.equations().size(), unmapped);
  std::vector<CompoundField*> unpaired = subproblem.all_compound_fields();
  for (const CConjugatePair& pair : pairs) {
    const Field& field = pair.get_field();
    const Equation& equation = pair.get_equation();
    if (!subproblem.is_active_field(field) || !subproblem.is_active_equation(equation)) continue;
    const int slot = equation.localindex(node, pair.get_equation_component().integer());
    map[slot] = field.localindex(node, pair.get_field_component().integer());
    // One pair takes the whole field off the list, so a component without a pair of its own gets
    // no slot from the loop below.
    std::erase(unpaired, &field);
  }

  for (const Field* field : unpaired) {
    if (!subproblem.is_active_field(*field)) continue;
    for (int i = 0; i < field->ndof(); ++i) {
      const auto slot = std::ranges::find(map, unmapped);
      if (slot == map.end()) {
        throw ErrSetupError("Too many degrees of freedom! Not enough equations?");
      }
      *slot = field->localindex(node, i);
    }
  }
  return map;
}

}  // namespace

void CSubProblem::set_equation_mapping(std::span<const CConjugatePair> pairs) {
  mesh().housekeeping();
  DoFMap mapping;
  mapping.reset(mesh().ndof());
  std::map<std::pair<int, int>, LocalMap> byLayouts;
  for (const FuncNode* node : funcnodes()) {
    const std::span dofs = node->dofs().entries();
    const std::span equations = node->equations().entries();
    // Nodes that agree in both layouts share one local map, since it holds only local indices. The
    // pairs are therefore searched once for each kind of node.
    const auto [entry, isNew] =
        byLayouts.try_emplace({node->dofs().layout().id(), node->equations().layout().id()});
    LocalMap& local = entry->second;
    if (isNew) local = localMapOf(*node, *this, pairs);
    for (std::size_t i = 0; i < local.size(); ++i) {
      if (local[i] == unmapped) continue;
      mapping.reassign(dofs[local[i]]->dofindex(), equations[i]->ndq_index());
    }
  }
  // Stored only at the end, so an error from localMapOf() leaves the former mapping in place.
  eqnMapping_ = std::move(mapping);
}

// Needs set_equation_mapping() first. Columns run by field, node and component, with each rate
// right after its own value: a scalar field with a rate on two nodes gets columns 0 and 2, its
// rates 1 and 3. Rows are numbered in the order in which their paired degrees of freedom come up.
void CSubProblem::mapFields() {
  DoFMap columns, rows;
  columns.reset(mesh().ndof());
  rows.reset(mesh().neqn());
  std::map<int, int> rates;
  const std::vector<FuncNode*> nodes = funcnodes();
  for (const Field* field : all_compound_fields()) {
    const Field& rate = *field->time_derivative();
    const bool hasRate = is_defined_field(rate);
    for (const FuncNode* node : nodes) {
      for (int i = 0; i < field->ndof(); ++i) {
        const int dof = (*field)(*node, i).dofindex();
        if (dof >= eqnMapping_.domain()) {
          throw ErrProgrammingError(concat("set_equation_mapping has not seen ", *field));
        }
        const int column = columns.add(dof);
        if (eqnMapping_[dof] != unmapped) rows.add(eqnMapping_[dof]);
        // Column numbers only rise here, so the end of the map is the right hint.
        if (hasRate)
          rates.emplace_hint(rates.end(), column, columns.add(rate(*node, i).dofindex()));
      }
    }
  }
  mesh2subpDoFMap_ = std::move(columns);
  mesh2subpEqnMap_ = std::move(rows);
  derivMap_ = std::move(rates);
}

// Takes and returns the subproblem's numbers, not the mesh's.
int CSubProblem::getDerivIndex(int dof) const {
  const auto found = derivMap_.find(dof);
  return found == derivMap_.end() ? unmapped : found->second;
}

// Counts a rate for every compound field, whereas mapFields() numbers only the defined ones.
long CSubProblem::ndof() const {
  long perNode = 0;
  for (const Field* field : all_compound_fields()) {
    perNode += field->ndof() + field->time_derivative()->ndof();
  }
  return nodeNumber_ * perNode;
}

long CSubProblem::neqn() const {
  long perNode = 0;
  for (const Equation* equation : all_equations()) perNode += equation->ndof();
  return nodeNumber_ * perNode;
}

bool CSubProblem::set_meshdofs(const DoubleVec& values) const {
  return mesh().set_dofvalues(values, mesh2subpDoFMap_, slaveDoFs_);
}

}  // namespace zem
