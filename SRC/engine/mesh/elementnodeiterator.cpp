/*
 * Moves a cursor round the nodes that play one role in an element, and evaluates the shape
 * function of the node it stands on. The role picks a list from the master element; the cursor
 * stores a place in that list, and the list turns it into a node number. A round ends when the
 * cursor has moved and is back at its start.
 */
#include "engine/mesh/elementnodeiterator.h"

#include <algorithm>
#include <ostream>

#include "engine/physics/field.h"

namespace zem {

// Onto itself it copies the same values.
// NOLINTNEXTLINE(bugprone-unhandled-self-assignment)
ElementNodePositionIterator& ElementNodePositionIterator::operator=(
    const ElementNodePositionIterator& other) {
  // The role must match as well as the element, because index_ is a place in the role's list and
  // could mean another node in a different one.
  if (element_ != other.element_ || role_ != other.role_) {
    throw ErrProgrammingError("attempt to switch iterators in mid stream");
  }
  index_ = other.index_;
  start_ = other.start_;
  fresh_ = other.fresh_;
  return *this;
}

void ElementNodePositionIterator::operator+=(int steps) {
  const int n = size();
  // Adding n before the last remainder keeps the result in range for negative steps: with n = 4,
  // index 1 and -6 steps, 1 - 2 + 4 = 3.
  index_ = (index_ + steps % n + n) % n;
  fresh_ = false;
}

void ElementNodePositionIterator::set_start() {
  start_ = index_;
  // At the start of a round and at its end the index equals start_, and only this flag tells end()
  // which it is.
  fresh_ = true;
}

// Converts a node number into a place in this list: in {0, 2, 4}, node 4 is at index 2. A node
// that the list lacks throws.
void ElementNodePositionIterator::startAtNode(int node) {
  const std::span<const int> nodes = list();
  const auto found = std::ranges::find(nodes, node);
  if (found == nodes.end()) {
    throw ErrProgrammingError(concat("Unable to convert a cornernode to a ",
                                     role_ == Role::map ? "map node" : "funcnode"));
  }
  index_ = static_cast<int>(found - nodes.begin());
  set_start();
}

// Role::all has no list and would fall through to the corners, so size() and mlistindex() deal
// with it before they call this.
std::span<const int> ElementNodePositionIterator::list() const {
  const MasterElement& master = element_->masterelement();
  switch (role_) {
    case Role::map: return master.mapnodes();
    case Role::func: return master.funcnodes();
    default: return master.cornernodes();
  }
}

const ShapeFunction& ElementNodePositionIterator::functions() const {
  const MasterElement& master = element_->masterelement();
  return role_ == Role::map ? master.mapfunction() : master.shapefunction();
}

// These go by the coordinate, since Python may hand in a Gauss point of another shape.

double ElementNodePositionIterator::shapefunction(const MasterPosition& point) const {
  return functions().value(index_, point.mastercoord());
}

double ElementNodePositionIterator::dshapefunction(int direction,
                                                   const MasterPosition& point) const {
  return element_->realderiv(functions(), index_, direction, point);
}

double ElementNodePositionIterator::masterderiv(int direction, const MasterPosition& point) const {
  return functions().masterderiv(index_, direction, point.mastercoord());
}

void ElementNodePositionIterator::printPlace(std::ostream& os, std::string_view suffix) const {
  // Indexed by the value of Role, so the names must keep the order of its enumerators.
  constexpr std::array roleNames{"", "Map", "Func", "Corner"};
  os << "Element" << roleNames[static_cast<int>(role_)] << "Node" << suffix << '(' << index_ << '('
     << mlistindex() << ')';
}

void ElementNodePositionIterator::print(std::ostream& os) const {
  printPlace(os, "PositionIterator");
  os << ')';
}

void ElementNodeIterator::print(std::ostream& os) const {
  printPlace(os, "Iterator");
  os << ", " << node();
  if (role() == Role::corner) os << ' ' << mastercoord();
  os << ')';
}

std::ostream& operator<<(std::ostream& os, const ElementNodePositionIterator& iterator) {
  iterator.print(os);
  return os;
}

int ElementFuncNodeIterator::localindex(const Field& field, int component) const {
  int offset = 0;
  // Sums the nodes passed since the start, wrapping if need be, hence != and not <. With 4, 1 and
  // 4 degrees of freedom on three nodes, a round from node 0 gives node 2 an offset of 4 + 1 = 5.
  // At the start itself the offset is 0.
  for (int n = start(); n != index(); n = (n + 1) % element().nfuncnodes()) {
    offset += element().funcnode(n).ndof();
  }
  return offset + field.localindex(funcnode(), component);
}

}  // namespace zem
