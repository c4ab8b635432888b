// How the unknowns and equations of a linearized system are shared out and renumbered.
//
// Degrees of freedom are free or fixed, and equations independent or dependent. The free and the
// independent ones fall into three parts, named by a letter: 'M' has those that the mass matrix
// touches, 'C' those of the rest that the damping matrix touches, and 'K' those of the rest that
// the stiffness matrix touches. A stored zero counts as touching.
#pragma once

#include <map>
#include <span>
#include <string_view>
#include <vector>

#include "engine/linalg/dofmap.h"
#include "engine/linalg/sparsemat.h"

namespace zem {

/// Dumps show these values.
enum DoFState : int { unsetDoF, freeField, fixedField, freeDeriv, fixedDeriv };

/// The maps of one part. Each has the part's own numbers as its range.
struct PartMaps {
  DoFMap nonEmptyRowMap;       ///< from independent equations
  DoFMap nonEmptyColMap;       ///< from free fields
  DoFMap subp2nonEmptyRowMap;  ///< from the subproblem's equations
  DoFMap subp2nonEmptyColMap;  ///< from the subproblem's degrees of freedom

  int nequations() const { return nonEmptyRowMap.range(); }
  int nunknowns() const { return nonEmptyColMap.range(); }
};

/// A slave's number in the subproblem, or DoFMap::unmapped for none, and its master's.
struct Tie {
  int slave, master;
};

/// Built in this order: separate(); tie() for each slave and closeGaps(); findParts().
///
/// "subp" is the subproblem's numbering. A floating condition gives a slave the numbers of its
/// master, which makes the maps many-to-one; the master maps then tell whose value an unknown has.
class Partition {
public:
  /// Numbers the free, the fixed and the independent, and forgets all ties.
  void separate(std::span<const DoFState> states, const std::vector<bool>& dependent);
  /// The master of `derivative` may be unmapped too. A bad number throws ErrBadIndex, and a call
  /// after closeGaps() ErrProgrammingError; nothing is then changed.
  void tie(Tie dof, Tie equation, Tie derivative);
  /// Drops the numbers that the slaves gave up.
  void closeGaps();
  /// The matrices are in the subproblem's numbering, and `derivMap` leads from a field's degree of
  /// freedom to that of its time derivative.
  void findParts(const SparseMat& mass, const SparseMat& damping, const SparseMat& stiffness,
                 const std::map<int, int>& derivMap);

  /// Another letter throws ErrProgrammingError, which names the operation if one is given.
  const PartMaps& part(char letter, std::string_view operation = {}) const;
  /// Where a part's unknowns begin in the order M, C, K.
  int offsetOf(const PartMaps& part) const;

  /// From the independent equations to the rows of the parts that the letters name, in their order,
  /// after so many rows that belong to no equation.
  DoFMap rowsOf(std::string_view letters, int auxiliary = 0) const;

  DoFMap subp2freeFieldMap, subp2fixedFieldMap, subp2freeDerivMap, subp2indepEqnMap;
  DoFMap freeField2subpMap, freeDeriv2subpMap;  ///< as they were before any tie
  DoFMap subp2freeFieldMasterMap, subp2freeDerivMasterMap;
  /// Leaves out the slaves of fixed masters.
  DoFMap subp2fixedFieldOwnerMap;

  PartMaps M, C, K;
  DoFMap subp2MCKFieldMap, subp2MCKFieldMasterMap, subp2MCKEqnMap;
  /// From time derivatives to the numbers of their fields. Empty if none is defined.
  DoFMap subp2nonEmptyMDerivMap, subp2nonEmptyMDerivMasterMap;
  DoFMap subp2MCKDerivMap, subp2MCKDerivMasterMap;

private:
  void claimFor(PartMaps& part, const SparseMat& matrix, std::vector<bool>& claimedRows,
                std::vector<bool>& claimedColumns) const;

  bool gapsClosed_ = false;
};

}  // namespace zem
