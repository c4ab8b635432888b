/*
 * Evaluates a shape function at a point by computing the whole family there and picking one entry,
 * and writes and reads points as text.
 */
#include "engine/elements/mastercoord.h"

#include <istream>
#include <ostream>

#include "engine/elements/shapefunction.h"

namespace zem {

double MasterPosition::shapefunction(const ShapeFunction& functions, int n) const {
  return functions.value(n, mastercoord());
}

double MasterPosition::mdshapefunction(const ShapeFunction& functions, int n, int j) const {
  return functions.masterderiv(n, j, mastercoord());
}

std::ostream& operator<<(std::ostream& os, const MasterPosition& position) {
  position.print(os);
  return os;
}

// The overload for MasterCoord is the exact match here; the one for MasterPosition would call
// print again without end.
void MasterCoord::print(std::ostream& os) const { os << "MasterCoord" << *this; }

std::ostream& operator<<(std::ostream& os, const MasterCoord& p) { return os << p.components(); }

std::istream& operator>>(std::istream& is, MasterCoord& p) {
  const auto reads = [&is](char expected) {
    char found;
    if (is >> found && found != expected) is.setstate(std::ios::badbit);
    return !is.fail();
  };
  Coord3D x = p.components();
  if (reads('(') && is >> x[0] && reads(',') && is >> x[1]) reads(')');
  // This runs after a failure too, so p then holds what was read up to there.
  p = MasterCoord(x);
  return is;
}

}  // namespace zem
