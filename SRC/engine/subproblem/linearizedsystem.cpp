// The states of a linearized system, and its assembly.
#include "engine/subproblem/linearizedsystem.h"

#include <algorithm>

#include "engine/physics/elementrows.h"
#include "engine/subproblem/csubproblem.h"

namespace zem {
namespace {

int required(int number, std::string_view what, int meshIndex) {
  if (number != DoFMap::unmapped) return number;
  throw ErrProgrammingError(concat(what, ' ', meshIndex, " of the mesh is not in the subproblem"));
}

PerLocalDoF<int> renumbered(std::span<const int> indices, const DoFMap& map) {
  PerLocalDoF<int> numbers(indices.size());
  std::ranges::transform(indices, numbers.begin(), [&](int i) { return map.find(i); });
  return numbers;
}

void addBlock(SparseMat& matrix, const SmallSparseMatrix& block, const PerLocalDoF<int>& rows,
              const PerLocalDoF<int>& columns) {
  if (block.empty()) return;
  boost::container::small_vector<std::uint8_t, 64 * 64> stored;
  if (!block.full()) {
    stored.resize(block.values().size());
    for (int i = 0; i < block.rows(); ++i) {
      block.forEachMarked(i, [&](int j, double) { stored[i * block.cols() + j] = true; });
    }
  }
  matrix.addBlock({{rows.data(), rows.size()},
                   {columns.data(), columns.size()},
                   block.values(),
                   {stored.data(), stored.size()}});
}

}  // namespace

LinearizedSystem::LinearizedSystem(CSubProblem& subproblem, double time)
    : subproblem_(&subproblem), time_(time) {
  resetFieldFlags();
}

std::unique_ptr<LinearizedSystem> LinearizedSystem::clone_() const {
  std::unique_ptr<LinearizedSystem> copy(new LinearizedSystem(*this));
  for (SparseMat* matrix : {&copy->K_, &copy->C_, &copy->M_, &copy->J_, &copy->K_indfixed_,
                            &copy->C_indfixed_, &copy->M_indfixed_}) {
    *matrix = matrix->clone();
  }
  return copy;
}

long get_globalLinSysCount() { return LinearizedSystem::liveCount(); }

// States and numbers

int LinearizedSystem::nequations() const { return subproblem().mesh2subpEqnMap().range(); }

int LinearizedSystem::columnOf(int meshDoF) const {
  return required(subproblem().mesh2subpDoFMap().find(meshDoF), "Degree of freedom", meshDoF);
}

int LinearizedSystem::rowOf(int meshEqn) const {
  return required(subproblem().mesh2subpEqnMap().find(meshEqn), "Equation", meshEqn);
}

int LinearizedSystem::getSubproblemDoFIndex(const FuncNode& node, const Field& field,
                                            int component) const {
  return subproblem().mesh2subpDoFMap().find(field(node, component).dofindex());
}

int LinearizedSystem::getSubproblemEqnIndex(const FuncNode& node, const Equation& equation,
                                            int component) const {
  return subproblem().mesh2subpEqnMap().find(equation.nodaleqn(node, component).ndq_index());
}

void LinearizedSystem::resetFieldFlags() {
  dofstates_.assign(subproblem().mesh2subpDoFMap().range(), unsetDoF);
  dependenteqns_.assign(nequations(), false);
  for (const Field* field : subproblem().all_compound_fields()) resetFFlags(*field);
}

void LinearizedSystem::resetFFlags(const Field& field) {
  const bool active = subproblem().is_active_field(field);
  for (const FuncNode* node : subproblem().funcnodes()) {
    for (const DegreeOfFreedom* dof : node->dofs().entries(field)) {
      const int column = columnOf(dof->dofindex());
      dofstates_[column] = active ? freeField : fixedField;
      if (const int rate = subproblem().getDerivIndex(column); rate != DoFMap::unmapped) {
        dofstates_[rate] = active ? freeDeriv : fixedDeriv;
      }
    }
  }
}

// The subproblem may have been renumbered since the states were made, so these check their bounds.

void LinearizedSystem::fixdof(const DegreeOfFreedom& dof) {
  const int column = checkedIndex(columnOf(dof.dofindex()), dofstates_.size());
  if (const int rate = subproblem().getDerivIndex(column); rate != DoFMap::unmapped) {
    dofstates_[checkedIndex(rate, dofstates_.size())] = fixedDeriv;
  }
  dofstates_[column] = fixedField;
}

bool LinearizedSystem::is_fixed(const DegreeOfFreedom& dof) const {
  return dofstates_[checkedIndex(columnOf(dof.dofindex()), dofstates_.size())] == fixedField;
}

void LinearizedSystem::fixeqn(const NodalEquation& equation) {
  dependenteqns_[checkedIndex(rowOf(equation.ndq_index()), dependenteqns_.size())] = true;
}

// Assembly

void LinearizedSystem::clearMatrices() {
  for (SparseMat* matrix : {&K_, &C_, &M_}) *matrix = SparseMat();
}

void LinearizedSystem::insert(const ElementRows& rows, std::span<const int> eqnmap,
                              std::span<const int> dofmap) {
  const PerLocalDoF<int> rowNumbers = renumbered(eqnmap, subproblem().mesh2subpEqnMap());
  const PerLocalDoF<int> columnNumbers = renumbered(dofmap, subproblem().mesh2subpDoFMap());
  addBlock(K_, rows.K, rowNumbers, columnNumbers);
  addBlock(C_, rows.C, rowNumbers, columnNumbers);
  addBlock(M_, rows.M, rowNumbers, columnNumbers);
  addBlock(J_, rows.J, rowNumbers, columnNumbers);
  for (std::size_t i = 0; i < eqnmap.size(); ++i) {
    if (rows.body_rhs[i] != 0) insert_body_rhs(eqnmap[i], rows.body_rhs[i]);
    if (rows.static_residual[i] != 0) insert_static_residual(eqnmap[i], rows.static_residual[i]);
  }
  if (rows.needsResidual) residual_.resize(nequations());
}

void LinearizedSystem::insert(SparseMat& matrix, int eqn, int dof, double value) {
  matrix.insert(rowOf(eqn), columnOf(dof), value);
}

void LinearizedSystem::insert(DoubleVec& vector, int eqn, double value) {
  const int row = rowOf(eqn);
  vector.resize(nequations());
  vector[row] += value;
}

void LinearizedSystem::consolidate() {
  for (SparseMat* matrix : {&M_, &C_, &J_, &K_}) matrix->consolidate();
}

// The partition

void LinearizedSystem::applyFloatBC(int dof, int masterDoF, int eqn, int masterEqn, int derivDoF,
                                    int masterDeriv) {
  CSubProblem& owner = subproblem();
  maps_.tie({dof, masterDoF}, {eqn, masterEqn}, {derivDoF, masterDeriv});
  owner.set_slaveDoF(dof);
}

void LinearizedSystem::build_MCK_maps() {
  mesh2fixedFieldMap_ = compose(subproblem().mesh2subpDoFMap(), maps_.subp2fixedFieldMap);
  maps_.findParts(M_, C_, K_, subproblem().derivMap());
  K_indfixed_ = SparseMat(K_, maps_.subp2indepEqnMap, maps_.subp2fixedFieldMap);
  C_indfixed_ = SparseMat(C_, maps_.subp2indepEqnMap, maps_.subp2fixedFieldMap);
  M_indfixed_ = SparseMat(M_, maps_.subp2indepEqnMap, maps_.subp2fixedFieldMap);
  partitioned_ = true;
}

}  // namespace zem
