// The global system of one subproblem at one time:  M u'' + C u' + K u = rhs.
//
// It is prepared in this order:
//   1. fixdof() and fixeqn(), then build_submatrix_maps();
//   2. floating conditions, then cleanmaps();
//   3. assembly, and Neumann and force conditions, after the clear functions if it is reused;
//   4. build_MCK_maps();
//   5. the Dirichlet derivatives, find_fix_bndy_rhs(), then profile_rhs().
//
// Solvers then take views of it, in these layouts (partition.h explains the parts):
//
//             unknowns                 equations
//   MCK       M, C, K                  M, C, K
//   MCKd      M, C, K, M', C', K'
//   MCKa      M, C, K, M'              auxiliary, C, K, M
//   MCa       M, C, M'                 auxiliary, C, M
//
// The last two are first-order forms, whose auxiliary equations say that M' is the rate of M.
// `dofs` is a vector over all the subproblem's degrees of freedom, as get_meshdofs() makes it.
#pragma once

#include <array>
#include <iosfwd>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/runtime/livecount.h"
#include "common/runtime/weakref.h"
#include "engine/subproblem/partition.h"

namespace zem {

class CSubProblem;
class DegreeOfFreedom;
class Element;
class Equation;
class Field;
class FloatBCApp;
class FuncNode;
class NodalEquation;
struct ElementRows;
class SparsityPattern;

/// Where one equation's rows of an element land in an assembly.
struct ElementPlaces {
  std::span<const int> meshRows;  ///< the mesh's number of each of the ElementRows
  std::span<const int> rows;      ///< the subproblem's, or -1
  /// For each function node, the place of each local column in the pattern's rows of that node, or
  /// -1 if the column is not in the subproblem.
  std::span<const int> places;
  int ncols;      ///< of the ElementRows
  int nodeRows;   ///< rows for each function node: the equation's components
  bool complete;  ///< no place is -1
};

/// Finds where an element's rows land in an assembly on the pattern. One for each thread: it
/// allocates only to grow.
class ElementScatter {
public:
  explicit ElementScatter(const SparsityPattern& pattern) : pattern_(pattern) {}

  /// Begins an element whose degrees of freedom the mesh numbers so.
  void begin(const CSubProblem& subproblem, const Element& element, std::span<const int> dofmap);
  /// For one of the element's equations, valid until the next call.
  ElementPlaces places(const CSubProblem& subproblem, const Element& element,
                       const Equation& equation);

private:
  const SparsityPattern& pattern_;
  std::vector<int> columns_, order_, places_, meshRows_, rows_;
  bool complete_ = false;
};

/// For one thread at a time. ErrProgrammingError is thrown for a degree of freedom or an equation
/// that the subproblem has not numbered, a vector that is too short for its layout, a letter that
/// names no part, and whatever needs the subproblem once that has been freed.
class LinearizedSystem : public WeakTarget, public LiveCounted<LinearizedSystem> {
public:
  /// The subproblem must have numbered its fields.
  LinearizedSystem(CSubProblem& subproblem, double time);
  /// The copy is independent of this system. It shares the consolidated matrices, which each
  /// system changes on a copy of its own, so that a copy costs only its maps and vectors.
  std::unique_ptr<LinearizedSystem> clone_() const;

  double time() const { return time_; }
  void set_time(double time) { time_ = time; }

  // States and numbers

  /// Active fields become free and the others fixed, and all equations independent.
  void resetFieldFlags();
  /// Fixes its time derivative too.
  void fixdof(const DegreeOfFreedom& dof);
  /// False for a time derivative.
  bool is_fixed(const DegreeOfFreedom& dof) const;
  /// Makes it dependent, so that no view has its row.
  void fixeqn(const NodalEquation& equation);

  /// These give -1 outside the subproblem.
  int getSubproblemDoFIndex(const FuncNode& node, const Field& field, int component) const;
  int getSubproblemEqnIndex(const FuncNode& node, const Equation& equation, int component) const;

  // Assembly, by the mesh's numbers. A vector that was never cleared starts from zero.

  /// K, C and M. The next assembly reuses their storage.
  void clearMatrices();
  void clearJacobian() { spares_[3] = std::exchange(J_, SparseMat()); }
  void clearBodyRhs() { body_rhs_.assign(nequations(), 0); }
  void clearForceBndyRhs() { force_bndy_rhs_.assign(nequations(), 0); }
  void clearResidual() { residual_.assign(nequations(), 0); }

  /// Begins an assembly into matrices whose shape is the pattern's, over the subproblem's
  /// equations and degrees of freedom. What the matrices and vectors hold already is added to.
  void beginAssembly(const SparsityPattern& pattern, bool jacobian);
  /// Adds all that an element has for one equation. Only what is marked, or in a vector not zero,
  /// has to be in the subproblem. Threads may call it at once for elements that share no row.
  void insert(const ElementRows& rows, const ElementPlaces& where);
  /// Ends the assembly: each matrix stores the positions that were filled. Does nothing if none
  /// has begun.
  void endAssembly();
  /// Ends an assembly that did not finish, and puts the matrices and vectors back as they were
  /// before it began. Does nothing if none has begun.
  void abandonAssembly();
  void insertK(int eqn, int dof, double value) { insert(K_, eqn, dof, value); }
  void insertC(int eqn, int dof, double value) { insert(C_, eqn, dof, value); }
  void insertM(int eqn, int dof, double value) { insert(M_, eqn, dof, value); }
  void insertJ(int eqn, int dof, double value) { insert(J_, eqn, dof, value); }
  void insert_body_rhs(int eqn, double value) { insert(body_rhs_, eqn, value); }
  /// It enters the right-hand sides with a minus sign.
  void insert_force_bndy_rhs(int eqn, double value) { insert(force_bndy_rhs_, eqn, value); }
  void insert_static_residual(int eqn, double value) { insert(residual_, eqn, value); }
  void consolidate();

  // The partition

  void build_submatrix_maps() { maps_.separate(dofstates_, dependenteqns_); }
  /// Ties a slave to its master, by the subproblem's numbers; -1 is none, except for the first two
  /// masters. set_meshdofs() then leaves the slave to the caller.
  void applyFloatBC(int dof, int masterDoF, int eqn, int masterEqn, int derivDoF, int masterDeriv);
  void cleanmaps() { maps_.closeGaps(); }
  void build_MCK_maps();

  const DoFMap& subp2nonEmptyColMap(char part) const {
    return maps_.part(part).subp2nonEmptyColMap;
  }
  const DoFMap& subp2nonEmptyRowMap(char part) const {
    return maps_.part(part).subp2nonEmptyRowMap;
  }
  const DoFMap& indepEqn2nonEmptyRowMap(char part) const { return maps_.part(part).nonEmptyRowMap; }

  int n_unknowns_MCK() const { return maps_.subp2MCKFieldMap.range(); }
  int n_unknowns_MCKa() const { return n_unknowns_MCK() + nM(); }
  int n_unknowns_MCKd() const { return 2 * n_unknowns_MCK(); }
  int n_unknowns_part(char part) const { return maps_.part(part).nunknowns(); }

  // Matrix views. Each call makes a new matrix, in a pass over the whole of its source. Where the
  // maps keep the order and the source is consolidated, as after an assembly, the MCK views and
  // the submatrices read the source where it is, and keep it while they live; the system changes
  // a matrix that one shares on a copy of its own.

  SparseMat K_MCK() const { return viewMCK(K_); }
  SparseMat C_MCK() const { return viewMCK(C_); }
  SparseMat M_MCK() const { return viewMCK(M_); }
  SparseMat J_MCK() const { return viewMCK(J_); }

  SparseMat K_submatrix(char rows, char columns) const { return submatrix(K_, rows, columns); }
  SparseMat C_submatrix(char rows, char columns) const { return submatrix(C_, rows, columns); }
  SparseMat M_submatrix(char rows, char columns) const { return submatrix(M_, rows, columns); }
  SparseMat J_submatrix(char rows, char columns) const { return submatrix(J_, rows, columns); }

  /// C_MCKa x' + K_MCKa x = rhs_MCKa. These need as many M equations as M unknowns.
  SparseMat C_MCKa() const { return firstOrderDamping(rowsMCKa, n_unknowns_MCK()); }
  SparseMat K_MCKa() const { return firstOrderStiffness(K_, rowsMCKa); }
  SparseMat J_MCKa() const { return firstOrderStiffness(J_, rowsMCKa); }
  SparseMat C_MCa() const { return firstOrderDamping(rowsMCa, nMC()); }
  /// Its columns are those of MCKa.
  SparseMat K_MCa() const { return firstOrderStiffness(K_, rowsMCa); }
  /// Whether the damping could couple C equations to M unknowns.
  bool C21_nonempty() const;

  // Right-hand sides

  /// Sizes the time derivatives of the fixed values, and makes them zero.
  void initDirichletDerivatives();
  /// Does nothing unless the degree of freedom is fixed.
  void setDirichletDerivatives(const FuncNode& node, const Field& field, int component,
                               double first, double second);
  /// Works out what the fixed values among `dofs` take from the right-hand sides. Until it is
  /// called they take nothing.
  void find_fix_bndy_rhs(const DoubleVec& dofs);
  /// Adds to that what the slaves' offsets take, through the stiffness alone.
  void profile_rhs(const FloatBCApp& floating);

  /// By independent equation.
  DoubleVec rhs_ind() const;
  DoubleVec rhs_ind_part(char part) const {
    return indepEqn2nonEmptyRowMap(part).extract(rhs_ind());
  }
  DoubleVec rhs_MCK() const { return maps_.rowsOf("MCK").extract(rhs_ind()); }
  DoubleVec rhs_MCKa() const { return firstOrderRows(rowsMCKa).extract(rhs_ind()); }
  DoubleVec rhs_MCa() const { return firstOrderRows(rowsMCa).extract(rhs_ind()); }

  // Static residuals, which include the boundary forces

  DoubleVec static_residual_MCK() const { return maps_.subp2MCKEqnMap.extract(staticResidual()); }
  DoubleVec static_residual_ind_part(char part) const;
  /// For both, x is in the MCKa layout.
  DoubleVec static_residual_MCKa(const DoubleVec& x) const {
    return firstOrderResidual(rowsMCKa, x);
  }
  DoubleVec static_residual_MCa(const DoubleVec& x) const { return firstOrderResidual(rowsMCa, x); }
  /// As assembled: by the subproblem's equations, and without the boundary forces.
  const DoubleVec& raw_static_residual() const { return residual_; }

  // Between `dofs` and the layouts. An unknown has its master's value, and gives its own to all who
  // share it. A time derivative that is not defined counts as zero.

  DoubleVec get_unknowns_MCK(const DoubleVec& dofs) const;
  DoubleVec get_unknowns_MCKa(const DoubleVec& dofs) const;
  DoubleVec get_unknowns_MCKd(const DoubleVec& dofs) const;
  /// These return a changed copy of `dofs`.
  DoubleVec set_unknowns_MCK(const DoubleVec& x, const DoubleVec& dofs) const;
  DoubleVec set_unknowns_MCKa(const DoubleVec& x, const DoubleVec& dofs) const;
  DoubleVec set_unknowns_MCKd(const DoubleVec& x, const DoubleVec& dofs) const;

  // Slices: a getter takes one from x, and a setter writes x into one of y.

  DoubleVec get_unknowns_part(char part, const DoubleVec& x) const;
  void set_unknowns_part(char part, const DoubleVec& x, DoubleVec& y) const;
  DoubleVec get_fields_MCKd(const DoubleVec& x) const;
  void set_fields_MCKd(const DoubleVec& x, DoubleVec& y) const;
  DoubleVec get_derivs_MCKd(const DoubleVec& x) const;
  void set_derivs_MCKd(const DoubleVec& x, DoubleVec& y) const;
  DoubleVec get_derivs_part_MCKd(char part, const DoubleVec& x) const;
  void set_derivs_part_MCKd(char part, const DoubleVec& x, DoubleVec& y) const;
  /// These two ignore the letter, since the layout has only the derivatives of M.
  DoubleVec get_derivs_part_MCKa(char part, const DoubleVec& x) const;
  void set_derivs_part_MCKa(char part, const DoubleVec& x, DoubleVec& y) const;
  /// From MCKd to MCKa.
  DoubleVec error_estimation_dofs_MCKd(const DoubleVec& x) const;
  /// From MCKa to MCa, and back.
  DoubleVec extract_MCa_dofs(const DoubleVec& x) const;
  void inject_MCa_dofs(const DoubleVec& x, DoubleVec& y) const;
  /// From MCa to MCKa in place, with zeros for K.
  void expand_MCa_dofs(DoubleVec& x) const;

  // Dumps, for people. A file that cannot be written throws ErrUserError.

  /// Writes the files prefix_matrices, which the label and time head, prefix_maps and
  /// prefix_vectors.
  void dumpAll(const std::string& prefix, double time, const std::string& label) const;
  /// Without a file name, to the standard error stream.
  void dumpMaps(const std::string& filename) const;

private:
  /// The parts whose equations follow the auxiliary ones.
  static constexpr std::string_view rowsMCKa = "CKM", rowsMCa = "CM";

  LinearizedSystem(const LinearizedSystem&) = default;  // shares the matrices

  CSubProblem& subproblem() const { return subproblem_.require("system's subproblem"); }
  int nequations() const;
  int columnOf(int meshDoF) const;
  int rowOf(int meshEqn) const;
  int nM() const { return maps_.M.nunknowns(); }
  int nMC() const { return nM() + maps_.C.nunknowns(); }

  void resetFFlags(const Field& field);
  /// K, C, M and J, in the order of the ElementRows' matrices.
  std::array<SparseMat*, 4> matrices() { return {&K_, &C_, &M_, &J_}; }
  void beginFill(int matrix);
  void insert(SparseMat& matrix, int eqn, int dof, double value);
  void insert(DoubleVec& vector, int eqn, double value);

  SparseMat viewMCK(const SparseMat& matrix) const;
  SparseMat submatrix(const SparseMat& matrix, char rows, char columns) const;
  /// From the independent equations, and from the subproblem's.
  DoFMap firstOrderRows(std::string_view parts) const;
  DoFMap subp2firstOrderRows(std::string_view parts) const;
  /// The columns that the first-order stiffness has for M'.
  SparseMat rateCoupling(const DoFMap& rows) const;
  SparseMat firstOrderStiffness(const SparseMat& matrix, std::string_view parts) const;
  SparseMat firstOrderDamping(std::string_view parts, int firstRate) const;
  DoubleVec staticResidual() const;
  DoubleVec firstOrderResidual(std::string_view parts, const DoubleVec& x) const;

  void writeMatrices(std::ostream& os) const;
  void writeMaps(std::ostream& os) const;
  void writeVectors(std::ostream& os) const;
  void do_dumpMaps(std::ostream& os) const;

  WeakRef<CSubProblem> subproblem_;
  double time_;

  // In the subproblem's numbering
  SparseMat K_, C_, M_, J_;
  std::array<SparseMat, 4> spares_;  ///< cleared K, C, M and J, whose storage assembly takes over
  struct Fill;
  std::shared_ptr<Fill> fill_;  ///< during an assembly
  DoubleVec body_rhs_, force_bndy_rhs_, residual_;
  std::vector<DoFState> dofstates_;
  std::vector<bool> dependenteqns_;

  Partition maps_;
  DoFMap mesh2fixedFieldMap_;
  bool partitioned_ = false;  ///< build_MCK_maps() has run

  // By independent equation and fixed value. The counterparts for free values would each be as
  // large as their source, and only dumps want them, so they are not kept.
  SparseMat K_indfixed_, C_indfixed_, M_indfixed_;
  DoubleVec fix_bndy_rhs_;
  DoubleVec dirichlet1_, dirichlet2_;
  bool tdDirichlet_ = false;
};

long get_globalLinSysCount();

}  // namespace zem
