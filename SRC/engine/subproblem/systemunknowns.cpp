// Moving the unknowns of a linearized system between its layouts.
#include <algorithm>

#include "engine/subproblem/linearizedsystem.h"

namespace zem {
namespace {

// Sets a minimum, not an exact size: longer vectors pass. std::ssize keeps the comparison signed,
// so a negative length is not turned into a huge unsigned one.
void requireLength(const DoubleVec& vector, int length) {
  if (std::ssize(vector) >= length) return;
  throw ErrProgrammingError(concat("Expected ", length, " values, got ", vector.size()));
}

// The length is checked before the iterators are formed, since an iterator past the end would
// already be undefined behaviour.
DoubleVec slice(const DoubleVec& x, int first, int count) {
  requireLength(x, first + count);
  return {x.begin() + first, x.begin() + first + count};
}

DoubleVec tail(const DoubleVec& x, int first) {
  requireLength(x, first);
  return {x.begin() + first, x.end()};
}

/// Writes the first `count` values of x into y from `first` on. x may be y.
void paste(const DoubleVec& x, DoubleVec& y, int first, int count) {
  // y is not grown, so the caller must have sized it beforehand; the length of x is checked by
  // slice.
  requireLength(y, first + count);
  // The copy made by slice is what lets x be y. With overlapping ranges a direct copy could read
  // values it had just written: pasting two values of {a, b, c} at 1 must give {a, a, b}.
  std::ranges::copy(slice(x, 0, count), y.begin() + first);
}

/// Appends `count` unknowns. The first map sums a master and its slaves; the second mends that.
DoubleVec append(DoubleVec x, int count, const DoubleVec& dofs, const DoFMap& all,
                 const DoFMap& masters) {
  const int first = static_cast<int>(x.size());
  x.resize(first + count);
  all.extract(dofs, x, first);
  // Has to come after the extraction above, because it overwrites the masters' summed entries with
  // their own values.
  masters.extract(dofs, x, first);
  return x;
}

// Takes dofs by value, so the injection changes a copy and the caller's vector stays as it was.
DoubleVec injected(DoubleVec dofs, const DoFMap& map, const DoubleVec& x, int first) {
  map.inject(x, first, dofs);
  return dofs;
}

}  // namespace

DoubleVec LinearizedSystem::get_unknowns_MCK(const DoubleVec& dofs) const {
  return append({}, n_unknowns_MCK(), dofs, maps_.subp2MCKFieldMap, maps_.subp2MCKFieldMasterMap);
}

// The rates of the M unknowns follow the fields. With 6 MCK unknowns and nM() 2, the result has 8
// values and the rates start at 6.
DoubleVec LinearizedSystem::get_unknowns_MCKa(const DoubleVec& dofs) const {
  return append(get_unknowns_MCK(dofs), nM(), dofs, maps_.subp2nonEmptyMDerivMap,
                maps_.subp2nonEmptyMDerivMasterMap);
}

// Here the whole field layout is repeated for the derivatives, so 6 MCK unknowns give 12 values.
DoubleVec LinearizedSystem::get_unknowns_MCKd(const DoubleVec& dofs) const {
  return append(get_unknowns_MCK(dofs), n_unknowns_MCK(), dofs, maps_.subp2MCKDerivMap,
                maps_.subp2MCKDerivMasterMap);
}

DoubleVec LinearizedSystem::set_unknowns_MCK(const DoubleVec& x, const DoubleVec& dofs) const {
  return injected(dofs, maps_.subp2MCKFieldMap, x, 0);
}

// Reverses get_unknowns_MCKa in two passes over the same x: fields from position 0, then rates
// from n_unknowns_MCK(). Entries of dofs that neither map reaches keep their values.
DoubleVec LinearizedSystem::set_unknowns_MCKa(const DoubleVec& x, const DoubleVec& dofs) const {
  return injected(set_unknowns_MCK(x, dofs), maps_.subp2nonEmptyMDerivMap, x, n_unknowns_MCK());
}

DoubleVec LinearizedSystem::set_unknowns_MCKd(const DoubleVec& x, const DoubleVec& dofs) const {
  return injected(set_unknowns_MCK(x, dofs), maps_.subp2MCKDerivMap, x, n_unknowns_MCK());
}

DoubleVec LinearizedSystem::get_unknowns_part(char letter, const DoubleVec& x) const {
  const PartMaps& part = maps_.part(letter, "get_unknowns_part");
  return slice(x, maps_.offsetOf(part), part.nunknowns());
}

void LinearizedSystem::set_unknowns_part(char letter, const DoubleVec& x, DoubleVec& y) const {
  const PartMaps& part = maps_.part(letter, "set_unknowns_part");
  paste(x, y, maps_.offsetOf(part), part.nunknowns());
}

DoubleVec LinearizedSystem::get_fields_MCKd(const DoubleVec& x) const {
  return slice(x, 0, n_unknowns_MCK());
}

void LinearizedSystem::set_fields_MCKd(const DoubleVec& x, DoubleVec& y) const {
  paste(x, y, 0, n_unknowns_MCK());
}

DoubleVec LinearizedSystem::get_derivs_MCKd(const DoubleVec& x) const {
  return tail(x, n_unknowns_MCK());
}

// x holds derivatives alone and is read from its start; the offset applies to y.
void LinearizedSystem::set_derivs_MCKd(const DoubleVec& x, DoubleVec& y) const {
  paste(x, y, n_unknowns_MCK(), n_unknowns_MCK());
}

DoubleVec LinearizedSystem::get_derivs_part_MCKd(char letter, const DoubleVec& x) const {
  const PartMaps& part = maps_.part(letter, "get_derivs_part_MCKd");
  const int first = n_unknowns_MCK() + maps_.offsetOf(part);
  // The K derivatives end the layout, so they run to the end of x and their number follows from x;
  // the other parts are cut to the length in their maps.
  return letter == 'K' ? tail(x, first) : slice(x, first, part.nunknowns());
}

void LinearizedSystem::set_derivs_part_MCKd(char letter, const DoubleVec& x, DoubleVec& y) const {
  const PartMaps& part = maps_.part(letter, "set_derivs_part_MCKd");
  paste(x, y, n_unknowns_MCK() + maps_.offsetOf(part), part.nunknowns());
}

// The letter is ignored because this layout carries rates for the M unknowns alone.
DoubleVec LinearizedSystem::get_derivs_part_MCKa(char, const DoubleVec& x) const {
  return tail(x, n_unknowns_MCK());
}

void LinearizedSystem::set_derivs_part_MCKa(char, const DoubleVec& x, DoubleVec& y) const {
  paste(x, y, n_unknowns_MCK(), nM());
}

DoubleVec LinearizedSystem::error_estimation_dofs_MCKd(const DoubleVec& x) const {
  return slice(x, 0, n_unknowns_MCKa());
}

DoubleVec LinearizedSystem::extract_MCa_dofs(const DoubleVec& x) const {
  DoubleVec y = slice(x, 0, n_unknowns_MCKa());
  // Removes the K fields from between the C fields and the rates. With nMC() 3, n_unknowns_MCK() 6
  // and nM() 2, positions 3 to 5 of 8 go and 5 values remain.
  y.erase(y.begin() + nMC(), y.begin() + n_unknowns_MCK());
  return y;
}

// The counterpart of extract_MCa_dofs. With the same counts, {1, 2, 3, 8, 9} puts 8 and 9 at
// positions 6 and 7 of y and 1, 2, 3 at 0 to 2. Positions 3 to 5, the K fields, keep what y held.
void LinearizedSystem::inject_MCa_dofs(const DoubleVec& x, DoubleVec& y) const {
  const DoubleVec fields = slice(x, 0, nMC());
  paste(slice(x, nMC(), nM()), y, n_unknowns_MCK(), nM());
  paste(fields, y, 0, nMC());
}

void LinearizedSystem::expand_MCa_dofs(DoubleVec& x) const {
  // Without K unknowns the two layouts coincide and x can stay as it is. Otherwise the K fields
  // come out as zero, from the fresh vector below.
  if (maps_.K.nunknowns() == 0) return;
  DoubleVec expanded(n_unknowns_MCKa());
  inject_MCa_dofs(x, expanded);
  x = std::move(expanded);
}

}  // namespace zem
