/*
 * Holds the four shapes in one table that is built whole at its first use and then searched from
 * front to back. Each access goes through shapes(), so whichever function comes first builds it.
 * getShape() returns references into the table, which is why an address can identify a shape.
 */
#include "engine/elements/elementshape.h"

#include <numeric>

#include "common/runtime/madeatfirstuse.h"
#include "common/runtime/zemerror.h"
#include "engine/skeleton/tetrahedron.h"

namespace zem {
namespace {

/// In the order of shapeNames().
struct Shapes {
  // Shapes cannot be copied, so each is constructed in place from its definition. Edges and faces
  // name corners by index, so corners cannot be reordered without changing those too.
  const ElementShape all[4] = {
      ElementShape({.name = "Tetrahedron",
                    .classname = "TetrahedralElementShape",
                    .masterClassname = "TetrahedralMaster",
                    .dimension = 3,
                    .corners = {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
                    .edges = {tet::edges.begin(), tet::edges.end()},
                    .faces = {tet::faces.begin(), tet::faces.end()},
                    .gaussTables = makeTetrahedronTables()}),
      ElementShape({.name = "Quadrilateral",
                    .classname = "QuadrilateralElementShape",
                    .masterClassname = "QuadrilateralMaster",
                    .dimension = 2,
                    .corners = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}},
                    .edges = {{0, 1}, {1, 2}, {2, 3}, {3, 0}},
                    .gaussTables = makeQuadrilateralTables()}),
      ElementShape({.name = "Triangle",
                    .classname = "TriangularElementShape",
                    .masterClassname = "TriangularMaster",
                    .dimension = 2,
                    .corners = {{1, 0, 0}, {0, 1, 0}, {0, 0, 0}},
                    .edges = {{0, 1}, {1, 2}, {2, 0}},
                    .gaussTables = makeTriangleTables()}),
      ElementShape({.name = "Line",
                    .classname = "LinearElementShape",
                    .masterClassname = "MasterElement1D",
                    .dimension = 1,
                    .corners = {{-1, 0, 0}, {1, 0, 0}},
                    .edges = {{0, 1}},
                    .gaussTables = makeLineTables()}),
  };
};

// Returns a fresh temporary, as a struct that holds such shapes cannot be copied either.
MadeAtFirstUse<Shapes> made([] { return Shapes(); });

std::span<const ElementShape> shapes() { return made->all; }

}  // namespace

MasterCoord ElementShape::center() const {
  // The mean of the corners. For the triangle they add up to (1, 1, 0), and a third of that is
  // (1/3, 1/3, 0).
  return MasterCoord(std::accumulate(corners().begin(), corners().end(), Coord3D())) / ncorners();
}

void initializeShapes() { shapes(); }

const ElementShape& getShape(std::string_view name) {
  for (const ElementShape& shape : shapes()) {
    // The match is exact, case included: "triangle" finds nothing.
    if (shape.name() == name) return shape;
  }
  throw ErrProgrammingError(concat("No such shape: ", name));
}

std::vector<std::string> shapeNames() {
  std::vector<std::string> names;
  for (const ElementShape& shape : shapes()) names.emplace_back(shape.name());
  return names;
}

}  // namespace zem
