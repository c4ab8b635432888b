/*
 * Prints vectors and turns, supplies the axis vectors and classifies the turns of a lattice path.
 */
#include "common/values/coord.h"

#include <ostream>

namespace zem {

static_assert(std::is_trivially_copyable_v<Coord3D> && sizeof(Coord3D) == 3 * sizeof(double));

template <class T, int N>
std::ostream& operator<<(std::ostream& os, const Vec<T, N>& p) {
  for (int i = 0; i < N; ++i) os << (i == 0 ? "(" : ", ") << p[i];
  return os << ')';
}

// The template's body is visible only here, so printing another kind of Vec needs its own
// instantiation in this list.
template std::ostream& operator<<(std::ostream&, const Coord3D&);
template std::ostream& operator<<(std::ostream&, const ICoord3D&);
template std::ostream& operator<<(std::ostream&, const Coord2D&);
template std::ostream& operator<<(std::ostream&, const ICoord2D&);

const Coord3D& axisVector(unsigned axis) {
  // Static, so that the returned reference stays valid; the axis is not checked.
  static constexpr Coord3D axes[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  return axes[axis];
}

TurnDirection turnDirection(const ICoord2D& a, const ICoord2D& b, const ICoord2D& c) {
  const ICoord2D in = b - a, out = c - b;
  // The cross product's sign tells the side: steps (1, 0) then (0, 1) give 1, a left turn. Zero
  // means collinear steps, which the dot product below sorts into onward and back.
  const int turn = in[0] * out[1] - out[0] * in[1];
  if (turn != 0) return turn > 0 ? TurnDirection::LEFT : TurnDirection::RIGHT;
  return in[0] * out[0] + in[1] * out[1] < 0 ? TurnDirection::UTURN : TurnDirection::STRAIGHT;
}

std::ostream& operator<<(std::ostream& os, TurnDirection turn) {
  // The names must keep the order of the enumerators, since the value is the index.
  constexpr const char* names[] = {"LEFT", "RIGHT", "STRAIGHT", "UTURN", "UNDEFINED"};
  const auto index = static_cast<std::size_t>(turn);
  return index < std::size(names) ? os << names[index] : os;
}

}  // namespace zem
