/*
 * Walks a mesh's nodes or elements to answer lookups, counts and dumps, and to fill VTK grids. The
 * grid functions build on one another: the overload with a display filter wraps the plain one,
 * which takes the points of each cell from cellPoints. getMaterialCellData makes the same walk by
 * itself, so its values match the cells only while the mesh, the skeleton and the filter's choices
 * stay the same between the two calls.
 */
#include "engine/mesh/meshqueries.h"

#include <limits>

#include <vtkIntArray.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkUnstructuredGrid.h>

#include "common/runtime/writefile.h"
#include "engine/skeleton/skeletonfilter.h"

namespace zem {

Node* closestNode(const FEMesh& mesh, const Coord3D& point, double factor) {
  Node* closest = nullptr;
  double least = std::numeric_limits<double>::max();
  for (int i = 0; i < mesh.nnodes(); ++i) {
    Node& node = mesh.getNode(i);
    const double distance2 = norm2(node.displaced_position(mesh, factor) - point);
    // Squared distances rank the nodes as distances would, without a root. The strict comparison
    // keeps the first of equals and passes over a NaN distance.
    if (distance2 < least) {
      least = distance2;
      closest = &node;
    }
  }
  return closest;
}

void NodeIndexMap::add(const Coord3D& position) {
  // size() + 1 is computed before the position is appended, so the first gets number 1 and number
  // n belongs to positions_[n - 1]. A duplicate changes neither container, which keeps the two in
  // step.
  if (numbers_.try_emplace(position, size() + 1).second) positions_.push_back(position);
}

int NodeIndexMap::index(const Coord3D& position) const {
  // The map would take a NaN for equal to anything.
  const auto found = numbers_.find(position);
  return found != numbers_.end() && found->first == position ? found->second : 0;
}

NodeIndexMap getNodeIndexMap(const FEMesh& mesh) {
  NodeIndexMap map;
  for (const Element* element : mesh.elements()) {
    if (!element->material()) continue;
    for (const Node* node : element->nodes()) map.add(node->position());
  }
  return map;
}

std::map<std::string, int> getElementShapeCounts(const FEMesh& mesh) {
  std::map<std::string, int> counts;
  for (const std::string& name : shapeNames()) {
    // Shapes are compared by address, so an element counts only if its master element refers to
    // the very object that getShape returns.
    const auto hasShape = [shape = &getShape(name)](const Element* element) {
      return &element->masterelement().shape() == shape;
    };
    counts[name] = static_cast<int>(std::ranges::count_if(mesh.elements(), hasShape) +
                                    std::ranges::count_if(mesh.edgements(), hasShape));
  }
  return counts;
}

void dumpDoFs(const FEMesh& mesh, const std::string& path) {
  const std::vector<double> values(mesh.dofvalues().begin(), mesh.dofvalues().end());
  const auto write = [&](std::ostream& os) { os << "FEMesh::dumpDoFs: " << values << '\n'; };
  writeFile(path, write, std::ios::app);
}

PerElementNode<Coord3D> cellPoints(const FEMesh& mesh, const Element& element, double factor) {
  const MasterElement& master = element.masterelement();
  PerElementNode<Coord3D> points;
  // Two passes put the corners first, each keeping the order of funcnodes(). If those are 0 to 5
  // with corners 0, 2 and 4, the result is 0, 2, 4, 1, 3, 5.
  for (const bool corners : {true, false}) {
    for (int i : master.funcnodes()) {
      if (master.protonode(i).corner() != corners) continue;
      points.push_back(element.nodes()[i]->displaced_position(mesh, factor));
    }
  }
  return points;
}

std::vector<int> getGrid(const FEMesh& mesh, double factor, const ElementFilter& acceptable,
                         vtkUnstructuredGrid& grid) {
  vtkNew<vtkPoints> points;
  points->SetDataTypeToDouble();
  grid.Initialize();
  grid.Allocate(mesh.nelements());
  // The grid keeps a reference to the points, so those inserted in the loop below still reach it.
  grid.SetPoints(points);

  std::vector<int> elementOfCell;
  for (const Element* element : mesh.elements()) {
    if (!acceptable(element->skeletonElement())) continue;
    PerElementNode<vtkIdType> ids;
    for (const Coord3D& point : cellPoints(mesh, *element, factor)) {
      ids.push_back(points->InsertNextPoint(point.data()));
    }
    grid.InsertNextCell(element->getCellType(), std::ssize(ids), ids.data());
    elementOfCell.push_back(element->get_index());
  }
  return elementOfCell;
}

void getGrid(const FEMesh& mesh, double factor, const CSkeletonBase& skeleton,
             SkeletonFilter& filter, vtkUnstructuredGrid& grid) {
  filter.resetMap();
  const auto accepted = [&](const CSkeletonElement& element) {
    return filter.acceptable(element, skeleton);
  };
  const std::vector<int> elementOfCell = getGrid(mesh, factor, accepted, grid);
  // Cells are numbered by acceptance, not by element index: if elements 4, 5 and 6 are visited and
  // 5 is rejected, cell 0 maps to 4 and cell 1 to 6.
  for (vtkIdType cell = 0; cell < std::ssize(elementOfCell); ++cell) {
    filter.mapCellIndex(cell, elementOfCell[cell]);
  }
}

vtkSmartPointer<vtkDataArray> getMaterialCellData(const FEMesh& mesh, const CSkeletonBase& skeleton,
                                                  const SkeletonFilter& filter) {
  const auto categories = vtkSmartPointer<vtkIntArray>::New();
  for (const Element* element : mesh.elements()) {
    const CSkeletonElement& source = element->skeletonElement();
    if (filter.acceptable(source, skeleton)) {
      categories->InsertNextValue(source.dominantPixel(skeleton));
    }
  }
  return categories;
}

}  // namespace zem
