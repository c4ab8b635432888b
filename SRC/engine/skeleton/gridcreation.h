// The regular skeleton that an analysis starts from: a grid of cubes, each cut into five.
//
//   const auto skeleton = newCSkeleton(microstructure);
//   createPointGrid(*skeleton, {8, 8, 4});
//   createTetra(*skeleton, TetArrangement::moderate, {8, 8, 4});
//
// When its progress is stopped, either step returns and leaves what it has made.
#pragma once

#include "engine/skeleton/cskeleton2.h"

namespace zem {

/// Which corners of the cubes the face diagonals join: those whose grid indices have an odd sum, or
/// an even one.
enum class TetArrangement { moderate, middling };

/// The index of the node at a point of a grid of so many cubes: z runs fastest, then x, then y.
constexpr int gridNodeIndex(const ICoord3D& cubes, const ICoord3D& point) {
  return (point[1] * (cubes[0] + 1) + point[0]) * (cubes[2] + 1) + point[2];
}

/// The nodes of so many cubes along each axis, in a skeleton that has none, and the point
/// boundaries of the corners.
void createPointGrid(CSkeleton& skeleton, const ICoord3D& cubes);

/// The elements, in a skeleton that has only the nodes of createPointGrid for the same counts, and
/// the boundaries of the edges and sides.
void createTetra(CSkeleton& skeleton, TetArrangement arrangement, const ICoord3D& cubes);

}  // namespace zem
