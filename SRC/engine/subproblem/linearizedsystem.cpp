// The states of a linearized system, and its assembly.
#include "engine/subproblem/linearizedsystem.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "common/runtime/parallel.h"
#include "engine/linalg/sparsitypattern.h"
#include "engine/physics/elementrows.h"
#include "engine/subproblem/csubproblem.h"

namespace zem {
namespace {

// Turns a failed lookup into an error. The message names the mesh's number, as there is none in
// the subproblem to name.
int required(int number, std::string_view what, int meshIndex) {
  if (number != DoFMap::unmapped) return number;
  throw ErrProgrammingError(concat(what, ' ', meshIndex, " of the mesh is not in the subproblem"));
}

/// Notes that something happened, without making every thread write the same cache line.
void note(std::atomic<bool>& flag) {
  // The flag only goes from false to true here, so threads that both find it false store the same
  // value and do no harm.
  if (!flag.load(std::memory_order_relaxed)) flag.store(true, std::memory_order_relaxed);
}

}  // namespace

LinearizedSystem::LinearizedSystem(CSubProblem& subproblem, double time)
    : subproblem_(&subproblem), time_(time) {
  // The states are sized and filled from the subproblem's maps, so mapFields() has to come before.
  resetFieldFlags();
}

std::unique_ptr<LinearizedSystem> LinearizedSystem::clone_() const {
  std::unique_ptr<LinearizedSystem> copy(new LinearizedSystem(*this));
  // Assembly and insertion change a shared matrix on a copy, but consolidate() changes it in place.
  for (SparseMat* matrix : {&copy->K_, &copy->C_, &copy->M_, &copy->J_, &copy->K_indfixed_,
                            &copy->C_indfixed_, &copy->M_indfixed_}) {
    if (!matrix->consolidated()) *matrix = matrix->clone();
  }
  // The spare storage stays with the original. Were it shared, neither system could use it, since
  // beginFill() takes a spare only if it is not shared.
  copy->spares_ = {};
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
  // Unlike columnOf(), this returns unmapped instead of throwing, and FloatBCApp::editmap() tests
  // for that.
  return subproblem().mesh2subpDoFMap().find(field(node, component).dofindex());
}

int LinearizedSystem::getSubproblemEqnIndex(const FuncNode& node, const Equation& equation,
                                            int component) const {
  return subproblem().mesh2subpEqnMap().find(equation.nodaleqn(node, component).ndq_index());
}

void LinearizedSystem::resetFieldFlags() {
  // Everything starts as unset, and the defined fields then overwrite their own entries and those
  // of their time derivatives. A number that none of them covers stays unset.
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
  // Fixing a value fixes its rate as well. Both indices are checked before either state is
  // written, so an error leaves the two consistent.
  if (const int rate = subproblem().getDerivIndex(column); rate != DoFMap::unmapped) {
    dofstates_[checkedIndex(rate, dofstates_.size())] = fixedDeriv;
  }
  dofstates_[column] = fixedField;
}

bool LinearizedSystem::is_fixed(const DegreeOfFreedom& dof) const {
  // The rate of a fixed value is in the state fixedDeriv, and so does not count as fixed here.
  return dofstates_[checkedIndex(columnOf(dof.dofindex()), dofstates_.size())] == fixedField;
}

void LinearizedSystem::fixeqn(const NodalEquation& equation) {
  dependenteqns_[checkedIndex(rowOf(equation.ndq_index()), dependenteqns_.size())] = true;
}

// Assembly

void LinearizedSystem::clearMatrices() {
  // Sets the storage of K, C and M aside, for beginFill() to take up again in the next assembly.
  // J, at index 3, is not cleared.
  for (int k = 0; k < 3; ++k) spares_[k] = std::exchange(*matrices()[k], SparseMat());
}

/// The state of an assembly. A matrix that no element adds to is left as it was.
struct LinearizedSystem::Fill {
  // The pattern is only referred to, so it must outlive the assembly.
  explicit Fill(const SparsityPattern& pattern) : pattern(pattern) {}

  const SparsityPattern& pattern;
  // One for each matrix, so that the first thread with something to add lays it out and the others
  // wait for it.
  std::array<std::once_flag, 4> begun;
  std::array<SparseMat, 4> before;  ///< what each begun matrix held
  std::array<bool, 4> filling{};
  DoubleVec bodyBefore, residualBefore;
  bool bodyWasEmpty = false, residualWasEmpty = false;
  std::atomic<bool> bodyWritten = false, residualWritten = false;
};

void LinearizedSystem::beginAssembly(const SparsityPattern& pattern, bool jacobian) {
  fill_ = std::make_shared<Fill>(pattern);
  // These copies are what abandonAssembly() puts back.
  fill_->bodyBefore = body_rhs_;
  fill_->residualBefore = residual_;
  fill_->bodyWasEmpty = body_rhs_.empty();
  fill_->residualWasEmpty = residual_.empty();
  // Given their full length before any element is inserted, because insert() for element rows adds
  // to them without resizing.
  body_rhs_.resize(nequations());
  residual_.resize(nequations());
  // The stiffness is seldom empty, and its storage is best laid out on all cores at once.
  std::call_once(fill_->begun[0], [this] { beginFill(0); });
  if (jacobian) std::call_once(fill_->begun[3], [this] { beginFill(3); });
}

void LinearizedSystem::beginFill(int matrix) {
  SparseMat& target = *matrices()[matrix];
  SparseMat& spare = spares_[matrix];
  // The old contents move aside, to be added back at the end. The matrix takes over the spare's
  // storage unless something else still shares it, which would otherwise see it being overwritten.
  fill_->before[matrix] = std::exchange(target, spare.shared() ? SparseMat() : std::move(spare));
  spare = SparseMat();
  target.beginFill(fill_->pattern);
  fill_->filling[matrix] = true;
}

void LinearizedSystem::insert(const ElementRows& rows, const ElementPlaces& where) {
  const std::array blocks{&rows.K, &rows.C, &rows.M, &rows.J};
  for (int k = 0; k < 4; ++k) {
    const SmallSparseMatrix& block = *blocks[k];
    // A matrix for which every block is empty is thus not begun here, and endAssembly() passes it
    // over unless beginAssembly() began it.
    if (block.empty()) continue;
    // Isolated, or this thread could take up another element while it waits for the threads that
    // lay the matrix out, and call this again.
    std::call_once(fill_->begun[k], [&] { isolated([&] { beginFill(k); }); });
    SparseMat& matrix = *matrices()[k];
    // The common case, in which every entry is written and has its place, needs no search for them.
    const bool whole = where.complete && block.full();
    for (int i = 0; i < block.rows(); ++i) {
      // The rows of one node share a line of places. With nodeRows 3 and ncols 12, rows 0 to 2
      // start at 0 and rows 3 to 5 all start at 12.
      const int* const places = &where.places[i / where.nodeRows * where.ncols];
      const int row = where.rows[i];
      if (whole) {
        // With INT_MAX as the bound, the check is there for negative numbers, such as that of an
        // unmapped row.
        SparseMatCore::FillRow entries = matrix.fillRow(checkedIndex(row, INT_MAX));
        const double* const values = &block.values()[std::size_t(i) * where.ncols];
        for (int j = 0; j < where.ncols; ++j) entries.addAt(places[j], values[j]);
        continue;
      }
      SparseMatCore::FillRow entries{};
      block.forEachMarked(i, [&](int j, double value) {
        // The row is opened at its first marked entry, so a row without any may belong to an
        // equation that is not in the subproblem.
        if (!entries) entries = matrix.fillRow(checkedIndex(row, INT_MAX));
        entries.addAt(checkedIndex(places[j], INT_MAX), value);
      });
    }
  }
  const auto add = [&](DoubleVec& vector, std::atomic<bool>& written, int i, double value) {
    vector[required(where.rows[i], "Equation", where.meshRows[i])] += value;
    note(written);
  };
  for (std::size_t i = 0; i < where.rows.size(); ++i) {
    // Skipping zeros also means that only a row with something to add has to be in the subproblem.
    if (rows.body_rhs[i] != 0) add(body_rhs_, fill_->bodyWritten, i, rows.body_rhs[i]);
    if (rows.static_residual[i] != 0) {
      add(residual_, fill_->residualWritten, i, rows.static_residual[i]);
    }
  }
  // Makes endAssembly() keep the residual vector even if every contribution to it was zero.
  if (rows.needsResidual) note(fill_->residualWritten);
}

void LinearizedSystem::endAssembly() {
  // Taking the state out first means that a second call, or abandonAssembly() after this, finds
  // nothing to do.
  const std::shared_ptr<Fill> fill = std::exchange(fill_, nullptr);
  if (!fill) return;
  for (int k = 0; k < 4; ++k) {
    if (!fill->filling[k]) continue;
    SparseMat& matrix = *matrices()[k];
    matrix.endFill();
    // An assembly adds to what was there: an entry that held 2 and gets 3 from the elements ends
    // as 5.
    if (!fill->before[k].empty()) matrix.add(1, fill->before[k]);
  }
  spares_ = {};
  // A vector that was empty and got nothing becomes empty again, instead of staying as a row of
  // zeros. One that held something before is kept.
  if (fill->bodyWasEmpty && !fill->bodyWritten) body_rhs_ = DoubleVec();
  if (fill->residualWasEmpty && !fill->residualWritten) residual_ = DoubleVec();
  consolidate();
}

// Drops what the elements have added so far and puts back the contents from before
// beginAssembly(). Matrices that were not begun need nothing.
void LinearizedSystem::abandonAssembly() {
  const std::shared_ptr<Fill> fill = std::exchange(fill_, nullptr);
  if (!fill) return;
  for (int k = 0; k < 4; ++k) {
    if (!fill->filling[k]) continue;
    SparseMat& matrix = *matrices()[k];
    matrix.endFill();
    matrix = std::move(fill->before[k]);
  }
  body_rhs_ = std::move(fill->bodyBefore);
  residual_ = std::move(fill->residualBefore);
}

void LinearizedSystem::insert(SparseMat& matrix, int eqn, int dof, double value) {
  // Both numbers are looked up first, so an unmapped one throws before the matrix is cloned or
  // changed.
  const int row = rowOf(eqn), column = columnOf(dof);
  if (matrix.shared()) matrix = matrix.clone();  // a view reads it
  matrix.insert(row, column, value);
}

void LinearizedSystem::insert(DoubleVec& vector, int eqn, double value) {
  const int row = rowOf(eqn);
  // The vector may still be empty, as endAssembly() can leave it.
  vector.resize(nequations());
  vector[row] += value;
}

void LinearizedSystem::consolidate() {
  for (SparseMat* matrix : matrices()) matrix->consolidate();
}

// The partition

void LinearizedSystem::applyFloatBC(int dof, int masterDoF, int eqn, int masterEqn, int derivDoF,
                                    int masterDeriv) {
  CSubProblem& owner = subproblem();
  maps_.tie({dof, masterDoF}, {eqn, masterEqn}, {derivDoF, masterDeriv});
  // set_meshdofs() passes over the numbers noted here, so a slave's solved value is not written to
  // the mesh by it.
  owner.set_slaveDoF(dof);
}

void LinearizedSystem::build_MCK_maps() {
  // Joins two steps into one: if the mesh's number 7 is 3 in the subproblem, and 3 is the fixed
  // value 1, the result takes 7 straight to 1.
  mesh2fixedFieldMap_ = compose(subproblem().mesh2subpDoFMap(), maps_.subp2fixedFieldMap);
  maps_.findParts(M_, C_, K_, subproblem().derivMap());
  // These three blocks have the independent equations as rows and the fixed values as columns.
  // They use the maps in maps_, so the ties of applyFloatBC() must be made before.
  K_indfixed_ = SparseMat(K_, maps_.subp2indepEqnMap, maps_.subp2fixedFieldMap);
  C_indfixed_ = SparseMat(C_, maps_.subp2indepEqnMap, maps_.subp2fixedFieldMap);
  M_indfixed_ = SparseMat(M_, maps_.subp2indepEqnMap, maps_.subp2fixedFieldMap);
  partitioned_ = true;
}

}  // namespace zem
