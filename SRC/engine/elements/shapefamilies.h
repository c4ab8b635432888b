// The families of shape functions, as closed forms.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "common/values/coord.h"

namespace zem {

/// No element has more nodes: the size for a caller's scratch arrays.
inline constexpr int maxElementNodes = 10;

/// All the functions of a family at one point.
struct ShapeValues {
  int size = 0;
  std::array<double, maxElementNodes> valueArray{};
  std::array<Coord3D, maxElementNodes> derivativeArray{};

  std::span<const double> values() const { return std::span(valueArray).first(size); }
  /// The gradient of each function in master space.
  std::span<const Coord3D> masterderivs() const { return std::span(derivativeArray).first(size); }
};

/// Function n is 1 at node n and 0 at the others, and together they add up to 1 everywhere.
struct ShapeFamily {
  std::string_view shape;
  int degree;
  int deriv_degree;
  std::span<const Coord3D> nodes;
  ShapeValues (*evaluate)(const Coord3D& point);
};

extern const ShapeFamily Edge2ShapeFunction, Edge3ShapeFunction;
extern const ShapeFamily Tri3ShapeFunction, Tri6ShapeFunction;
extern const ShapeFamily Quad4ShapeFunction, Quad8ShapeFunction, Quad9ShapeFunction;
extern const ShapeFamily Tet4ShapeFunction, Tet10ShapeFunction;

}  // namespace zem
