// What the tests of the canvas draw.
#pragma once

#include <array>
#include <cmath>
#include <initializer_list>

#include <vtkActor.h>
#include <vtkCell.h>
#include <vtkCellData.h>
#include <vtkDataSet.h>
#include <vtkDataSetMapper.h>
#include <vtkIdList.h>
#include <vtkLookupTable.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkRenderer.h>
#include <vtkTrivialProducer.h>

#include "common/IO/ghostzemcanvas.h"
#include "common/IO/layers/celllayers.h"
#include "common/IO/vtkutils.h"

namespace zem {

/// The points of the cell by their numbers: a braced list, or any range of them.
template <class Ids = std::initializer_list<int>>
void addCell(SimpleCellLayer& layer, VTKCellType type, const Ids& ids) {
  vtkNew<vtkIdList> list;
  for (const vtkIdType id : ids) list->InsertNextId(id);
  layer.addCell(type, *list);
}

/// The corners of n cubes of side 1 in a row along x from the corner. Point 4 i + 2 k + j is at
/// corner + (i, j, k).
inline vtkSmartPointer<vtkPoints> cubeRowPoints(int n, const Coord3D& corner = {}) {
  auto points = vtkSmartPointer<vtkPoints>::New();
  points->SetDataTypeToDouble();
  for (int p = 0; p < 4 * (n + 1); ++p) {
    const int i = p / 4, j = p % 2, k = p / 2 % 2;
    points->InsertNextPoint((corner + Coord3D(i, j, k)).data());
  }
  return points;
}

/// Cube c of the row, in VTK's order for a hexahedron.
inline std::array<vtkIdType, 8> cubeRowCell(int c) {
  const vtkIdType p = 4 * c;
  return {p, p + 4, p + 5, p + 1, p + 2, p + 6, p + 7, p + 3};
}

inline void drawCubes(SimpleCellLayer& layer, int n, const Coord3D& corner = {}) {
  layer.newGrid(*cubeRowPoints(n, corner), 0);
  for (int c = 0; c < n; ++c) addCell(layer, VTK_HEXAHEDRON, cubeRowCell(c));
}

/// A layer of any data set, with every hook.
class DataLayer : public ZEMCanvasLayer {
public:
  explicit DataLayer(GhostZEMCanvas& canvas) : ZEMCanvasLayer(canvas, "data") {}

  /// Draws it with an actor of its own. Cell picks see the last one.
  vtkActor* add(vtkDataSet* data) {
    vtkNew<vtkTrivialProducer> source;
    source->SetOutput(data);
    vtkNew<vtkDataSetMapper> mapper;
    stage_ = &addStage(*source, *mapper);
    vtkNew<vtkActor> actor;
    actor->SetMapper(mapper);
    addProp(*actor);
    return actors_.emplace_back(actor);
  }

  std::string_view classname() const override { return "DataLayer"; }
  void setModified() override {}
  void setCoincidentTopologyParams(double, double) override {}
  std::vector<vtkActor*> get_pickable_actors() override { return actors_; }
  vtkProp3D* get_pickable_prop3d() override { return actors_.back(); }
  vtkDataSet* get_pickable_dataset() override { return stage_->output(); }
  vtkScalarsToColors* get_lookupTable() override { return table; }
  using ZEMCanvasLayer::updateContourMap;

  vtkNew<vtkLookupTable> table;

private:
  std::vector<vtkActor*> actors_;
  ClippableStage* stage_ = nullptr;
};

/// The volume of the cells, as tetrahedra.
inline double volumeOf(vtkDataSet& data) {
  double volume = 0;
  vtkNew<vtkIdList> ids;
  vtkNew<vtkPoints> corners;
  for (vtkIdType cell = 0; cell < data.GetNumberOfCells(); ++cell) {
    data.GetCell(cell)->Triangulate(0, ids, corners);
    for (int first = 0; first < ids->GetNumberOfIds(); first += 4) {
      const auto p = [&](int i) { return toCoord(data.GetPoint(ids->GetId(first + i))); };
      volume += std::abs(dot(p(1) - p(0), cross(p(2) - p(0), p(3) - p(0)))) / 6;
    }
  }
  return volume;
}

/// What the canvas's prop number `index`, an actor, draws.
inline vtkDataSet& drawnBy(const GhostZEMCanvas& canvas, int index) {
  vtkPropCollection& props = *canvas.get_renderer()->GetViewProps();
  vtkMapper& mapper = *vtkActor::SafeDownCast(props.GetItemAsObject(index))->GetMapper();
  mapper.GetInputAlgorithm()->Update();
  return *mapper.GetInput();
}

inline int propCount(const GhostZEMCanvas& canvas) {
  return canvas.get_renderer()->GetViewProps()->GetNumberOfItems();
}

/// The first prop of that class in the renderer, or null.
template <class Prop>
Prop* findProp(const GhostZEMCanvas& canvas) {
  vtkPropCollection& props = *canvas.get_renderer()->GetViewProps();
  props.InitTraversal();
  while (vtkProp* prop = props.GetNextProp()) {
    if (Prop* found = Prop::SafeDownCast(prop)) return found;
  }
  return nullptr;
}

}  // namespace zem
