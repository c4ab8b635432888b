/*
 * Divides the free unknowns and independent equations of a subproblem among the mass, damping and
 * stiffness matrices, each going to the first matrix, in that order, that has an entry for it.
 * separate() gives the first numbers from the states, tie() lets slaves share the numbers of their
 * masters, and closeGaps() makes the numbers consecutive again. findParts() then reads the
 * matrices and builds the part maps, which rowsOf() and offsetOf() combine into layouts. Ties
 * depend on the numbers that separate() gave, so they must come before closeGaps().
 */
#include "engine/subproblem/partition.h"

#include "common/runtime/zemerror.h"

namespace zem {
namespace {

constexpr int unmapped = DoFMap::unmapped;

/// Numbers the indices below n that pass the test.
DoFMap numberThose(std::size_t n, const auto& test) {
  DoFMap map;
  map.reset(static_cast<int>(n));
  for (int i = 0; i < map.domain(); ++i) {
    if (test(i)) map.add(i);
  }
  return map;
}

/// Numbers the indices that are touched and not yet claimed, and claims them.
DoFMap claim(const std::vector<char>& touched, std::vector<bool>& claimed) {
  // The test has a side effect, which relies on numberThose() calling it just once for each index.
  return numberThose(touched.size(), [&](int i) {
    if (!touched[i] || claimed[i]) return false;
    claimed[i] = true;
    return true;
  });
}

void checkOptional(int index, const DoFMap& map) {
  if (index != unmapped) checkedIndex(index, map.domain());
}

/// Gives the slave its master's number, and returns that.
int follow(DoFMap& map, Tie tie) {
  // With numbers 0, 1, 2, 3, tying slave 2 to master 1 gives 0, 1, 1, 3 and leaves 2 unused until
  // closeGaps(). A master without a number takes the slave's number away.
  const int number = tie.master == unmapped ? unmapped : map[tie.master];
  map.reassign(tie.slave, number);
  return number;
}

void closeGapsOf(DoFMap& map, DoFMap& masters) {
  // The masters hold the same numbers as the map, so they need the same renumbering. Their range
  // is then set to match, however few entries they have.
  masters.do_clean(map.clean());
  masters.coerce_range(map.range());
}

}  // namespace

void Partition::separate(std::span<const DoFState> states, const std::vector<bool>& dependent) {
  const auto inState = [&](DoFState state) {
    return numberThose(states.size(), [&](int i) { return states[i] == state; });
  };
  subp2freeFieldMap = inState(freeField);
  // Both start equal, but tie() changes only the second, so the owner map still tells which fixed
  // values are a degree of freedom's own.
  subp2fixedFieldOwnerMap = subp2fixedFieldMap = inState(fixedField);
  subp2freeDerivMap = inState(freeDeriv);
  subp2indepEqnMap = numberThose(dependent.size(), [&](int i) { return !dependent[i]; });
  // Taken before any tie, so these inverses lead from a number to its first owner.
  freeField2subpMap = subp2freeFieldMap.inverse();
  freeDeriv2subpMap = subp2freeDerivMap.inverse();
  subp2freeFieldMasterMap.reset(subp2freeFieldMap.domain());
  subp2freeDerivMasterMap.reset(subp2freeDerivMap.domain());
  gapsClosed_ = false;
}

void Partition::tie(Tie dof, Tie equation, Tie derivative) {
  if (gapsClosed_) throw ErrProgrammingError("A floating condition must come before cleanmaps");
  checkedIndex(dof.master, subp2freeFieldMap.domain());
  checkedIndex(equation.master, subp2indepEqnMap.domain());
  checkOptional(equation.slave, subp2indepEqnMap);
  for (const int i : {dof.slave, derivative.slave, derivative.master}) {
    checkOptional(i, subp2freeFieldMap);
  }

  // The same tie goes through the fixed and the free map. A free slave of a fixed master thus
  // gains a fixed number here and loses its free one below, where follow() returns unmapped and no
  // master is recorded.
  follow(subp2fixedFieldMap, dof);
  follow(subp2indepEqnMap, equation);
  // The master may be a slave itself. The unknown has the value of its first owner.
  if (const int unknown = follow(subp2freeFieldMap, dof); unknown != unmapped) {
    subp2freeFieldMasterMap.reassign(freeField2subpMap[unknown], unknown);
  }
  if (const int unknown = follow(subp2freeDerivMap, derivative); unknown != unmapped) {
    subp2freeDerivMasterMap.reassign(freeDeriv2subpMap[unknown], unknown);
  }
}

void Partition::closeGaps() {
  closeGapsOf(subp2freeFieldMap, subp2freeFieldMasterMap);
  closeGapsOf(subp2freeDerivMap, subp2freeDerivMasterMap);
  // Equations have no master map to keep in step, so the result is not needed.
  subp2indepEqnMap.clean();
  gapsClosed_ = true;
}

void Partition::findParts(const SparseMat& mass, const SparseMat& damping,
                          const SparseMat& stiffness, const std::map<int, int>& derivMap) {
  for (const SparseMat* matrix : {&mass, &damping, &stiffness}) {
    // A smaller matrix is accepted, since its indices still lie within the maps.
    if (matrix->nrows() > subp2indepEqnMap.domain() ||
        matrix->ncols() > subp2freeFieldMap.domain()) {
      throw ErrProgrammingError("The submatrix maps do not cover the assembled matrices");
    }
  }
  std::vector<bool> rows(subp2indepEqnMap.range()), columns(subp2freeFieldMap.range());
  // The order decides who wins: an unknown with entries in both mass and stiffness belongs to M,
  // and K gets only what the other two left. Rows and columns are claimed separately.
  claimFor(M, mass, rows, columns);
  claimFor(C, damping, rows, columns);
  claimFor(K, stiffness, rows, columns);

  subp2MCKEqnMap = compose(subp2indepEqnMap, rowsOf("MCK"));
  // The parts follow one another: with 3 unknowns in M and 2 in C, those of C start at 3 and those
  // of K at 5. A free unknown that no matrix touches gets no number.
  const DoFMap free2MCK = concat(M.nonEmptyColMap, concat(C.nonEmptyColMap, K.nonEmptyColMap));
  subp2MCKFieldMap = compose(subp2freeFieldMap, free2MCK);
  subp2MCKFieldMasterMap = compose(subp2freeFieldMasterMap, free2MCK);

  const auto ofDerivatives = [&](const DoFMap& map) {
    // Moves each number from a value to its time derivative, so that both have the same place in
    // their halves of a layout.
    return derivMap.empty() ? DoFMap() : map.translateDomain(map.domain(), derivMap);
  };
  subp2nonEmptyMDerivMap = ofDerivatives(M.subp2nonEmptyColMap);
  subp2nonEmptyMDerivMasterMap = ofDerivatives(compose(subp2freeFieldMasterMap, M.nonEmptyColMap));
  subp2MCKDerivMap = ofDerivatives(subp2MCKFieldMap);
  subp2MCKDerivMasterMap = ofDerivatives(subp2MCKFieldMasterMap);
}

void Partition::claimFor(PartMaps& part, const SparseMat& matrix, std::vector<bool>& claimedRows,
                         std::vector<bool>& claimedColumns) const {
  std::vector<char> rows(claimedRows.size()), columns(claimedColumns.size());
  matrix.forEachEntry([&](int i, int j, double) {
    const int row = subp2indepEqnMap[i], column = subp2freeFieldMap[j];
    // An entry counts only if its row is independent and its column free, so a row coupled to
    // fixed values alone is not claimed. The value itself is ignored.
    if (row != unmapped && column != unmapped) rows[row] = columns[column] = true;
  });
  part.nonEmptyRowMap = claim(rows, claimedRows);
  part.nonEmptyColMap = claim(columns, claimedColumns);
  part.subp2nonEmptyRowMap = compose(subp2indepEqnMap, part.nonEmptyRowMap);
  part.subp2nonEmptyColMap = compose(subp2freeFieldMap, part.nonEmptyColMap);
}

const PartMaps& Partition::part(char letter, std::string_view operation) const {
  if (letter == 'M') return M;
  if (letter == 'C') return C;
  if (letter == 'K') return K;
  throw ErrProgrammingError(
      concat("Bad map requested", operation.empty() ? "" : " in ", operation));
}

int Partition::offsetOf(const PartMaps& part) const {
  // The part is recognised by its address, so pass the reference from part(); a copy would be
  // given the offset of K.
  if (&part == &M) return 0;
  return M.nunknowns() + (&part == &C ? 0 : C.nunknowns());
}

DoFMap Partition::rowsOf(std::string_view letters, int auxiliary) const {
  DoFMap rows;
  rows.reset(K.nonEmptyRowMap.domain());
  // Reserves the first numbers for the auxiliary equations, though no row maps to them. With 3 of
  // these and the letters CKM, the rows of C start at 3.
  rows.coerce_range(auxiliary);
  for (const char letter : letters) rows = concat(rows, part(letter).nonEmptyRowMap);
  return rows;
}

}  // namespace zem
