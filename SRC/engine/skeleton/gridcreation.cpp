#include "engine/skeleton/gridcreation.h"

#include <limits>

#include "common/progress/progressscope.h"
#include "engine/skeleton/boundaries/exteriorboundaries.h"

namespace zem {
namespace {

// The corners of a cube, by their steps along x, y and z.
constexpr ICoord3D P000{0, 0, 0}, P001{0, 0, 1}, P010{0, 1, 0}, P011{0, 1, 1};
constexpr ICoord3D P100{1, 0, 0}, P101{1, 0, 1}, P110{1, 1, 0}, P111{1, 1, 1};

/// Four tetrahedra at corners of the cube, and the one between them.
using CubePattern = std::array<std::array<ICoord3D, 4>, 5>;

constexpr CubePattern evenCentred{{{P001, P011, P101, P000},
                                   {P011, P111, P101, P110},
                                   {P011, P010, P110, P000},
                                   {P101, P110, P100, P000},
                                   {P011, P110, P101, P000}}};
constexpr CubePattern oddCentred{{{P001, P111, P101, P100},
                                  {P001, P011, P111, P010},
                                  {P100, P111, P110, P010},
                                  {P001, P100, P000, P010},
                                  {P001, P010, P111, P100}}};

int product(const ICoord3D& counts) { return counts[0] * counts[1] * counts[2]; }

/// The point with that number, of `counts` along each axis. It undoes gridNodeIndex.
ICoord3D gridPoint(const ICoord3D& counts, int number) {
  return {number / counts[2] % counts[0], number / counts[2] / counts[0], number % counts[2]};
}

/// The counts are the user's choice, so a bad one is the user's error.
void checkCounts(const ICoord3D& cubes) {
  if (std::ranges::min(cubes) < 1) {
    throw ErrUserError(concat("A grid needs at least one cube along each axis: ", cubes));
  }
  constexpr double mostFacesPerCube = 16;
  if (mostFacesPerCube * cubes[0] * cubes[1] * cubes[2] > std::numeric_limits<int>::max()) {
    throw ErrUserError(concat("The grid is too large: ", cubes));
  }
}

/// On the far sides it is exactly the size, which a multiple of the spacing need not be.
Coord3D gridPosition(const Coord3D& size, const ICoord3D& cubes, const ICoord3D& point) {
  return Coord3D::generate(
      [&](int i) { return point[i] == cubes[i] ? size[i] : point[i] * (size[i] / cubes[i]); });
}

/// The corners of the box cannot move, and their indices tell the counts.
bool hasPointGrid(const CSkeleton& skeleton, const ICoord3D& cubes) {
  const auto inPlace = [&](const ICoord3D& point) {
    return skeleton.getNode(gridNodeIndex(cubes, point)).position() ==
           gridPosition(skeleton.domainSize(), cubes, point);
  };
  return skeleton.nnodes() == product(cubes + P111) && inPlace({0, 0, cubes[2]}) &&
         inPlace({cubes[0], 0, 0});
}

void fillCube(CSkeleton& skeleton, TetArrangement arrangement, const ICoord3D& cubes,
              const ICoord3D& cube) {
  const bool odd = (cube[0] + cube[1] + cube[2]) % 2 == 1;
  const bool centredOnEven = (arrangement == TetArrangement::middling) != odd;
  const bool outermost = std::ranges::min(cube) == 0 || std::ranges::min(cubes - cube) == 1;
  for (const auto& corners : centredOnEven ? evenCentred : oddCentred) {
    const auto index = [&](int i) { return gridNodeIndex(cubes, cube + corners[i]); };
    const auto& element = skeleton.createElement({index(0), index(1), index(2), index(3)});
    if (outermost) addGridElementToBoundaries(skeleton, element);
  }
}

}  // namespace

void createPointGrid(CSkeleton& skeleton, const ICoord3D& cubes) {
  checkCounts(cubes);
  if (skeleton.nnodes() > 0) throw ErrProgrammingError("The skeleton already has nodes");

  const ICoord3D points = cubes + P111;
  ProgressScope progress("Allocating nodes", product(points), "{} nodes");
  createCornerBoundaries(skeleton);
  for (int i = 0; i < product(points); ++i) {
    const Coord3D position = gridPosition(skeleton.domainSize(), cubes, gridPoint(points, i));
    addGridNodeToBoundaries(skeleton, skeleton.addNode(position));
    if (progress.stopped()) return;
    progress.report(i + 1);
  }
}

void createTetra(CSkeleton& skeleton, TetArrangement arrangement, const ICoord3D& cubes) {
  checkCounts(cubes);
  if (skeleton.nelements() > 0) throw ErrProgrammingError("The skeleton already has elements");
  if (!hasPointGrid(skeleton, cubes)) {
    throw ErrUserError(concat("The skeleton's nodes are not those of the grid ", cubes));
  }

  ProgressScope progress("Creating elements from nodes", 5 * product(cubes), "{} elements");
  for (int i = 0; i < product(cubes); ++i) {
    fillCube(skeleton, arrangement, cubes, gridPoint(cubes, i));
    if (progress.stopped()) return;
    progress.report(5 * i);
  }
  // Each report counts the cubes before the one just made, and the last shows them all made.
  progress.report(5 * product(cubes));
  skeleton.incrementTimestamp();
}

}  // namespace zem
