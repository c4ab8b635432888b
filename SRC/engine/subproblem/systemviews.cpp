// The matrices, right-hand sides and residuals of a linearized system, in the solvers' layouts.
#include "engine/mesh/node.h"
#include "engine/physics/field.h"
#include "engine/subproblem/boundarycond.h"
#include "engine/subproblem/csubproblem.h"
#include "engine/subproblem/linearizedsystem.h"

namespace zem {

// Matrices

SparseMat LinearizedSystem::viewMCK(const SparseMat& matrix) const {
  return SparseMat::view(matrix, maps_.subp2MCKEqnMap, maps_.subp2MCKFieldMap);
}

// Rows and columns are chosen separately, so ('C', 'M') gives the coupling of the C equations to
// the M unknowns.
SparseMat LinearizedSystem::submatrix(const SparseMat& matrix, char rows, char columns) const {
  return SparseMat::view(matrix, subp2nonEmptyRowMap(rows), subp2nonEmptyColMap(columns));
}

bool LinearizedSystem::C21_nonempty() const {
  // C_ is tested as a whole, so true means that the block may hold entries, not that it does.
  return maps_.C.nequations() > 0 && maps_.M.nequations() > 0 && !C_.empty();
}

// The first-order form, with v = M'. MCa lacks the K rows, and in the damping the K columns.
//
//                     damping                     stiffness
//                M    C     K    v           M     C     K     v
//   auxiliary    I    .     .    .           .     .     .    -I
//   C            .    C_CC  .    .           K_CM  K_CC  K_CK  C_CM
//   K            .    .     .    .           K_KM  K_KC  K_KK  .
//   M            .    C_MC  .    M_MM        K_MM  K_MC  K_MK  C_MM

DoFMap LinearizedSystem::firstOrderRows(std::string_view parts) const {
  return maps_.rowsOf(parts, maps_.M.nequations());
}

DoFMap LinearizedSystem::subp2firstOrderRows(std::string_view parts) const {
  // The auxiliary rows form an identity block, which requires as many equations with mass as M
  // unknowns: 3 equations for 2 unknowns throw.
  if (maps_.M.nequations() != nM()) {
    throw ErrProgrammingError(concat("There is no first-order form of ", maps_.M.nequations(),
                                     " equations with mass for ", nM(), " unknowns"));
  }
  return compose(maps_.subp2indepEqnMap, firstOrderRows(parts));
}

SparseMat LinearizedSystem::rateCoupling(const DoFMap& rows) const {
  return SparseMat(C_, rows, maps_.M.subp2nonEmptyColMap) += mistakenIdentityMatrix(nM());
}

SparseMat LinearizedSystem::firstOrderStiffness(const SparseMat& matrix,
                                                std::string_view parts) const {
  const DoFMap rows = subp2firstOrderRows(parts);
  DoFMap columns = maps_.subp2MCKFieldMap;
  // Widens a copy of the map by nM() columns on the right. No field maps to them; they are left
  // for the rate block tiled in below.
  columns.coerce_range(n_unknowns_MCKa());
  SparseMat view(matrix, rows, columns);
  view.tile(0, n_unknowns_MCK(), rateCoupling(rows));
  view.consolidate();
  return view;
}

// firstRate is the column where v begins, and so decides whether the K columns are present. With
// nMC() 3 and 6 MCK unknowns it is 6 for the MCKa layout and 3 for MCa.
SparseMat LinearizedSystem::firstOrderDamping(std::string_view parts, int firstRate) const {
  const DoFMap rows = subp2firstOrderRows(parts);
  SparseMat view(rows.range(), firstRate + nM());
  view.tile(0, 0, identityMatrix(nM()));
  view.tile(0, nM(), SparseMat(C_, rows, maps_.C.subp2nonEmptyColMap));
  view.tile(0, firstRate, SparseMat(M_, rows, maps_.M.subp2nonEmptyColMap));
  view.consolidate();
  return view;
}

// Right-hand sides

void LinearizedSystem::initDirichletDerivatives() {
  tdDirichlet_ = false;
  // Sets both rates to zero for the fixed fields, so values from an earlier step do not linger.
  dirichlet1_ = dirichlet2_ = DoubleVec(maps_.subp2fixedFieldMap.range());
}

void LinearizedSystem::setDirichletDerivatives(const FuncNode& node, const Field& field,
                                               int component, double first, double second) {
  const int dof = field(node, component).dofindex();
  const int i = mesh2fixedFieldMap_[checkedIndex(dof, mesh2fixedFieldMap_.domain())];
  // A degree of freedom that is not fixed has no place in these vectors and is passed over,
  // leaving tdDirichlet_ unchanged.
  if (i == DoFMap::unmapped) return;
  for (DoubleVec* rates : {&dirichlet1_, &dirichlet2_}) rates->resize(mesh2fixedFieldMap_.range());
  dirichlet1_[i] = first;
  dirichlet2_[i] = second;
  tdDirichlet_ = true;
}

// Moves the known boundary values to the load side: K acts on the values, C on their first and M
// on their second derivatives. The last two take part only once a rate has been recorded.
void LinearizedSystem::find_fix_bndy_rhs(const DoubleVec& dofs) {
  DoubleVec load(maps_.subp2indepEqnMap.range());
  K_indfixed_.axpy(1, maps_.subp2fixedFieldOwnerMap.extract(dofs), load);
  if (tdDirichlet_ && !C_.empty()) C_indfixed_.axpy(1, dirichlet1_, load);
  if (tdDirichlet_ && !M_.empty()) M_indfixed_.axpy(1, dirichlet2_, load);
  fix_bndy_rhs_ = std::move(load);
}

// Adds to fix_bndy_rhs_, which find_fix_bndy_rhs replaces outright, so it has to run after that
// method or its contribution is lost.
void LinearizedSystem::profile_rhs(const FloatBCApp& floating) {
  if (floating.profile().empty()) return;
  DoubleVec offsets(K_.ncols());
  for (const auto& [dof, offset] : floating.profile()) {
    if (dof < K_.ncols()) offsets[dof] = offset;
  }
  DoubleVec load = K_ * offsets;
  // K_ need not have a row for each equation in the map's domain, so the product is brought to
  // that length before extraction.
  load.resize(maps_.subp2indepEqnMap.domain());
  fix_bndy_rhs_ = maps_.subp2indepEqnMap.extract(load) + fix_bndy_rhs_;
}

DoubleVec LinearizedSystem::rhs_ind() const {
  const DoubleVec load = DoubleVec(maps_.subp2indepEqnMap.domain()) + body_rhs_ - force_bndy_rhs_;
  // The body and force loads are numbered by all equations and need extracting; fix_bndy_rhs_ is
  // already numbered by the independent ones, so it is subtracted afterwards.
  return maps_.subp2indepEqnMap.extract(load) - fix_bndy_rhs_;
}

// Residuals

DoubleVec LinearizedSystem::staticResidual() const {
  return DoubleVec(maps_.subp2indepEqnMap.domain()) + force_bndy_rhs_ + residual_;
}

DoubleVec LinearizedSystem::static_residual_ind_part(char part) const {
  return subp2nonEmptyRowMap(part).extract(staticResidual());
}

DoubleVec LinearizedSystem::firstOrderResidual(std::string_view parts, const DoubleVec& x) const {
  const DoFMap rows = subp2firstOrderRows(parts);
  DoubleVec residual = rows.extract(staticResidual());
  // x must be in the MCKa layout whichever parts are asked for, since the rates are read from
  // n_unknowns_MCK() onwards. This adds the C_ coupling to the rates, and -v in the auxiliary
  // rows.
  if (nM() > 0) rateCoupling(rows).axpy(1, get_derivs_part_MCKa('M', x), residual);
  return residual;
}

}  // namespace zem
