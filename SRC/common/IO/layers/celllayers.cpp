/*
 * Fills an unstructured grid cell by cell and draws it with one actor. Data runs from the grid
 * through an optional filter and the clippable stage to the mapper. The grid object never changes,
 * so the pipeline stays connected while a refill empties it in place and then adds points and
 * cells. The derived layers choose how the cells look, offer the grid to the picks, or fill it
 * themselves with a voxel's box or with segments.
 */
#include "common/IO/layers/celllayers.h"

#include <algorithm>

#include <vtkActor.h>
#include <vtkDataSetMapper.h>
#include <vtkExtractEdges.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkProperty.h>
#include <vtkTrivialProducer.h>
#include <vtkUnstructuredGrid.h>

#include "common/boundary/voxelsetboundary.h"

namespace zem {

SimpleCellLayer::SimpleCellLayer(GhostZEMCanvas& canvas, std::string name)
    : ZEMCanvasLayer(canvas, std::move(name)),
      grid_(vtkSmartPointer<vtkUnstructuredGrid>::New()),
      actor_(vtkSmartPointer<vtkActor>::New()),
      mapper_(vtkSmartPointer<vtkDataSetMapper>::New()) {
  startOwnGrid(0);
  vtkNew<vtkTrivialProducer> source;
  source->SetOutput(grid_);
  // The base keeps its stages in a deque, where adding one at the end moves none, so this pointer
  // stays good when a subclass adds more.
  stage_ = &addStage(*source, *mapper_);
  actor_->SetMapper(mapper_);
  addProp(*actor_);
}

vtkUnstructuredGrid& SimpleCellLayer::grid() const { return *grid_; }

vtkActor& SimpleCellLayer::actor() const { return *actor_; }

void SimpleCellLayer::drawThrough(vtkAlgorithm& filter) {
  filter.SetInputDataObject(grid_);
  // The stage holds a reference to the filter, so the caller may drop its own.
  stage_->setSource(filter);
}

void SimpleCellLayer::newGrid(vtkPoints& points, int ncells) {
  const vtkSmartPointer<vtkPoints> kept = &points;  // they may be the grid's own
  // Initialize drops the grid's reference to its points, which may be the last one but for `kept`.
  grid_->Initialize();
  grid_->Allocate(std::max(ncells, 1));  // without it, inserting a cell crashes
  grid_->SetPoints(kept);
}

vtkPoints& SimpleCellLayer::startOwnGrid(int ncells) {
  vtkNew<vtkPoints> points;
  points->SetDataTypeToDouble();
  // The call is qualified because an override may do something else: LineSegmentLayer's does
  // nothing, and its old segments would stay.
  SimpleCellLayer::newGrid(*points, ncells);
  return *points;
}

void SimpleCellLayer::addCell(VTKCellType type, vtkIdList& pointIds) {
  // All ids are checked before the insertion, so a bad one leaves the grid as it was. The points
  // must be there before the cells that use them.
  for (const vtkIdType id : pointIds) checkedIndex(id, grid_->GetNumberOfPoints());
  grid_->InsertNextCell(type, &pointIds);
  grid_->Modified();
}

void SimpleCellLayer::clear() { startOwnGrid(0); }

void SimpleCellLayer::setModified() { grid_->Modified(); }

void SimpleCellLayer::set_color(const CColor& color) {
  actor_->GetProperty()->SetColor(color.getRed(), color.getGreen(), color.getBlue());
}

void SimpleCellLayer::set_opacity(double opacity) { actor_->GetProperty()->SetOpacity(opacity); }

void SimpleCellLayer::set_size(double size) {
  actor_->GetProperty()->SetLineWidth(static_cast<float>(size));
  actor_->GetProperty()->SetPointSize(static_cast<float>(size));
}

void SimpleCellLayer::setCoincidentTopologyParams(double factor, double units) {
  mapper_->SetRelativeCoincidentTopologyPolygonOffsetParameters(factor, units);
  mapper_->SetRelativeCoincidentTopologyLineOffsetParameters(factor, units);
  // Points have no slope for the factor to scale, so they take the units alone.
  mapper_->SetRelativeCoincidentTopologyPointOffsetParameter(units);
}

CRectangularPrism SimpleCellLayer::visibleBoundingBox(vtkRenderer& renderer) const {
  return visibleBoxOf(*grid_, renderer);
}

vtkProp3D* PickableFilledCellLayer::get_pickable_prop3d() { return &actor(); }

vtkDataSet* PickableFilledCellLayer::get_pickable_dataset() { return &grid(); }

SimplePointCellLayer::SimplePointCellLayer(GhostZEMCanvas& canvas, std::string name)
    : SimpleCellLayer(canvas, std::move(name)) {
  actor().GetProperty()->SetRepresentationToPoints();
}

void SimplePointCellLayer::set_pointSize(double size) {
  actor().GetProperty()->SetPointSize(static_cast<float>(size));
}

SimpleWireframeCellLayer::SimpleWireframeCellLayer(GhostZEMCanvas& canvas, bool extractEdges,
                                                   std::string name)
    : SimpleCellLayer(canvas, std::move(name)) {
  actor().GetProperty()->SetRepresentationToWireframe();
  if (extractEdges) drawThrough(*vtkNew<vtkExtractEdges>());
}

void SimpleWireframeCellLayer::set_lineWidth(double width) {
  actor().GetProperty()->SetLineWidth(static_cast<float>(width));
}

void SingleVoxelLayer::set_voxel(const ICoord3D& voxel, const Coord3D& voxelSize) {
  vtkPoints& points = startOwnGrid(1);
  vtkNew<vtkIdList> ids;
  for (int corner = 0; corner < 8; ++corner) {
    // Bits 0, 1 and 2 of the corner are the steps in x, y and z, which is the corner order of
    // VTK_VOXEL. For voxel (2, 3, 4) of size (4, 4, 40), corner 5 steps by (1, 0, 1) and lies at
    // (12, 12, 200).
    const Coord3D step(corner & 1, corner >> 1 & 1, corner >> 2);
    const Coord3D point = componentProduct(Coord3D(voxel) + step, voxelSize);
    ids->InsertNextId(points.InsertNextPoint(point.data()));
  }
  addCell(VTK_VOXEL, *ids);
}

void LineSegmentLayer::addSegment(const Coord3D& a, const Coord3D& b) {
  vtkPoints& points = *grid().GetPoints();
  // The braces fix the order, so `a` gets the lower id: the third segment since set_nSegs has
  // points 4 and 5.
  const vtkIdType ends[] = {points.InsertNextPoint(a.data()), points.InsertNextPoint(b.data())};
  grid().InsertNextCell(VTK_LINE, 2, ends);
  points.Modified();  // and so is the grid
}

void drawClippedVSB(const VoxelSetBoundary& boundary, std::span<const COrientedPlane> planes,
                    LineSegmentLayer& layer) {
  // The edges are found before the layer is touched. set_nSegs then drops the old segments, so a
  // second call replaces the drawing, and no edges leave it blank.
  const auto edges = boundary.edges(planes);
  layer.set_nSegs(static_cast<int>(edges.size()));
  for (const auto& [a, b] : edges) layer.addSegment(a, b);
}

}  // namespace zem
