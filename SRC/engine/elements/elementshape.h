// The geometric kinds of element: line, triangle, quadrilateral and tetrahedron.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/python/pythonexportable.h"
#include "engine/elements/gausstable.h"

namespace zem {

/// A domain of master space, with its quadrature rules. Each exists once, until the process ends,
/// so shapes are compared by address.
class ElementShape final : public PythonExportable<ElementShape> {
public:
  struct Definition {
    std::string_view name;
    std::string_view classname;
    std::string_view masterClassname;  ///< what Python calls the master elements of this shape
    int dimension;
    std::vector<Coord3D> corners;
    std::vector<std::array<int, 2>> edges;    ///< by their corners
    std::vector<std::array<int, 3>> faces{};  ///< only a solid has any
    std::vector<GaussPtTable> gaussTables;
  };

  explicit ElementShape(Definition definition) : definition_(std::move(definition)) {}
  ElementShape(const ElementShape&) = delete;
  ElementShape& operator=(const ElementShape&) = delete;

  std::string_view name() const { return definition_.name; }
  int dimension() const { return definition_.dimension; }
  int ncorners() const { return std::ssize(definition_.corners); }
  int nedges() const { return std::ssize(definition_.edges); }
  /// A surface counts two: its front and its back.
  int nfaces() const { return dimension() == 2 ? 2 : std::ssize(definition_.faces); }

  std::span<const Coord3D> corners() const { return definition_.corners; }
  std::span<const std::array<int, 2>> edges() const { return definition_.edges; }
  std::span<const std::array<int, 3>> faces() const { return definition_.faces; }
  MasterCoord center() const;

  std::span<const GaussPtTable> gaussTables() const { return definition_.gaussTables; }
  /// Whether the order of a table counts its points in each direction, and not its degree.
  bool hasProductRules() const { return ncorners() == 1 << dimension(); }

  std::string_view classname() const override { return definition_.classname; }
  std::string_view modulename() const override { return "radare.SWIG.engine.elementshape"; }
  std::string_view masterClassname() const { return definition_.masterClassname; }

private:
  Definition definition_;
};

/// Makes the shapes now, which otherwise happens at their first use.
void initializeShapes();
/// Throws ErrProgrammingError if no shape has that name.
const ElementShape& getShape(std::string_view name);
/// Those of more dimensions first, and among them those of more corners.
std::vector<std::string> shapeNames();

}  // namespace zem
