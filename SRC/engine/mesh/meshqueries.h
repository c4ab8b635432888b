// What displays and exports ask of a mesh. All read the installed values, and visit the whole mesh.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/mesh/femesh.h"

class vtkDataArray;
class vtkUnstructuredGrid;

namespace zem {

class SkeletonFilter;

/// By displaced position; the first of those that are equally near. Null if there is none.
Node* closestNode(const FEMesh& mesh, const Coord3D& point, double factor);

/// Distinct positions, in the order in which they were first added.
class NodeIndexMap {
public:
  void add(const Coord3D& position);
  int size() const { return static_cast<int>(positions_.size()); }
  /// Counts from 0. Throws ErrBadIndex.
  Coord3D position(int i) const { return positions_[checkedIndex(i, size())]; }
  /// Counts from 1, and is 0 for a position that is not there. The comparison is exact.
  int index(const Coord3D& position) const;

private:
  std::vector<Coord3D> positions_;
  std::map<Coord3D, int> numbers_;
};

/// Of the nodes of the bulk elements that have a material.
NodeIndexMap getNodeIndexMap(const FEMesh& mesh);

/// For the name of every shape, the number of bulk and interface elements.
std::map<std::string, int> getElementShapeCounts(const FEMesh& mesh);

/// Appends the values to a text file. Throws ErrUserError if it cannot.
void dumpDoFs(const FEMesh& mesh, const std::string& path);

// Grids. These throw ErrProgrammingError for a bulk element that has no skeleton element.

using ElementFilter = std::function<bool(const CSkeletonElement&)>;

/// The displaced function nodes in the order of the element's VTK cell, which has the corners
/// first.
PerElementNode<Coord3D> cellPoints(const FEMesh& mesh, const Element& element, double factor);

/// Starts the grid anew, with a cell for each bulk element that the filter accepts. Cells share no
/// points. Returns the index of each cell's element.
std::vector<int> getGrid(const FEMesh& mesh, double factor, const ElementFilter& acceptable,
                         vtkUnstructuredGrid& grid);
/// The same through a display filter, which asks the skeleton about each element, and is told which
/// element each cell shows.
void getGrid(const FEMesh& mesh, double factor, const CSkeletonBase& skeleton,
             SkeletonFilter& filter, vtkUnstructuredGrid& grid);
/// The dominant category of the skeleton element of each bulk element that the filter accepts, as
/// ints, in the order of the cells of getGrid.
vtkSmartPointer<vtkDataArray> getMaterialCellData(const FEMesh& mesh, const CSkeletonBase& skeleton,
                                                  const SkeletonFilter& filter);

}  // namespace zem
