/*
 * Implements component objects and the iterator that steps through them by planarity. An iterator
 * is an index whose component_ moves, so the index methods read its current position, and
 * skipUnwanted keeps that position on a wanted component or at the end.
 */
#include "engine/tensors/fieldindex.h"

#include <ostream>

#include "common/runtime/zemerror.h"

namespace zem {
namespace {

using Kind = Components::Kind;

int checkedVoigt(int i, int j) { return voigt(checkedIndex(i, 3), checkedIndex(j, 3)); }

}  // namespace

FieldIndex::FieldIndex(int i, int j, Numbering numbering)
    : FieldIndex(Components::symTensor(), checkedVoigt(i, j), numbering) {}

int FieldIndex::integer() const {
  if (kind() == Kind::scalar) return 0;
  // Out-of-plane numbering starts at z or zz: zz, yz and xz give 0, 1 and 2. In-plane components
  // do not fit it; xx would give -2.
  return numbering_ == Numbering::outOfPlane ? component_ - firstOutOfPlane : component_;
}

bool FieldIndex::in_plane() const {
  // The numbers below 2 cover x and y or xx and yy, as well as a scalar. The tensor's xy is 5 and
  // needs its own test.
  return component_ < firstOutOfPlane || (kind() == Kind::symTensor && component_ == voigt(0, 1));
}

std::vector<int> FieldIndex::components() const {
  if (kind() == Kind::scalar) return {};
  if (kind() == Kind::vector) return {component_};
  return {row(), col()};
}

void FieldIndex::set(std::span<const int> axes) {
  if (kind() == Kind::scalar) return;
  const bool isVector = kind() == Kind::vector;
  if (axes.size() < (isVector ? 1 : 2)) throw ErrProgrammingError("Too few axes for this index");
  component_ = isVector ? axes[0] : checkedVoigt(axes[0], axes[1]);
}

int FieldIndex::row() const { return rowset[checkedIndex(component_, rowset.size())]; }
int FieldIndex::col() const { return colset[checkedIndex(component_, colset.size())]; }

std::ostream& operator<<(std::ostream& os, const FieldIndex& index) {
  if (index.kind() == Kind::scalar) return os << "ScalarFieldIndex()";
  if (index.kind() == Kind::vector) return os << "VectorFieldIndex(" << index.component_ << ')';
  return os << "SymTensorIndex(" << index.row() << ',' << index.col() << ')';
}

FieldIterator::FieldIterator(Components of, Planarity planarity, Numbering numbering)
    : FieldIndex(of, 0, numbering), planarity_(planarity) {
  // Component 0 may itself be unwanted. For a tensor, OUT_OF_PLANE starts at 2 and visits 2, 3, 4;
  // IN_PLANE visits 0, 1, 5. A scalar asked for OUT_OF_PLANE is at its end from the start.
  skipUnwanted();
}

void FieldIterator::operator++() {
  // Keeps component_ from running past size, however often the iterator is advanced.
  if (end()) return;
  ++component_;
  skipUnwanted();
}

void FieldIterator::reset() {
  component_ = 0;
  skipUnwanted();
}

void FieldIterator::skipUnwanted() {
  // Returns early because the comparison below knows two planarities and would treat ALL_INDICES
  // as out of plane.
  if (planarity_ == ALL_INDICES) return;
  while (!end() && in_plane() != (planarity_ == IN_PLANE)) ++component_;
}

std::ostream& operator<<(std::ostream& os, const IndexP& handle) {
  return os << "IndexP(" << *handle << ')';
}

IndexP indexNamed(Components of, std::string_view name, FieldIndex::Numbering numbering) {
  return IndexP(FieldIndex(of, of.numberOf(name), numbering));
}

IteratorP iteratorOver(Components components) { return IteratorP(FieldIterator(components)); }

IteratorP getSymTensorIterator(Planarity) { return iteratorOver(Components::symTensor()); }

}  // namespace zem
