#include "common/IO/layers/gridlayers.h"

#include <vtkActor.h>
#include <vtkBandedPolyDataContourFilter.h>
#include <vtkDataSetMapper.h>
#include <vtkDoubleArray.h>
#include <vtkExtractEdges.h>
#include <vtkGeometryFilter.h>
#include <vtkLookupTable.h>
#include <vtkNew.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkTableBasedClipDataSet.h>
#include <vtkUnstructuredGrid.h>
#include <vtkXMLPolyDataWriter.h>

#include "common/runtime/zemerror.h"

namespace zem {
namespace {

/// An actor of the mapper, put into the layer's canvas.
template <class Mapper>
vtkSmartPointer<vtkActor> actorOf(Mapper& mapper) {
  auto actor = vtkSmartPointer<vtkActor>::New();
  actor->SetMapper(&mapper);
  return actor;
}

void setLookupTable(vtkMapper& mapper, vtkLookupTable& table, double min, double max) {
  mapper.SetScalarRange(min, max);
  table.SetRange(min, max);
  mapper.SetLookupTable(&table);
}

void setLineOffset(vtkMapper& mapper, double factor, double units) {
  mapper.SetRelativeCoincidentTopologyLineOffsetParameters(factor, units);
}

void setPolygonOffset(vtkMapper& mapper, double factor, double units) {
  mapper.SetRelativeCoincidentTopologyPolygonOffsetParameters(factor, units);
}

void setLook(vtkActor& actor, const CColor& color) {
  actor.GetProperty()->SetColor(color.getRed(), color.getGreen(), color.getBlue());
}

void setLineWidth(vtkActor& actor, int width) {
  actor.GetProperty()->SetLineWidth(static_cast<float>(width));
}

}  // namespace

GridCanvasLayer::GridCanvasLayer(GhostZEMCanvas& canvas, std::string name,
                                 vtkSmartPointer<GridSource> source)
    : ZEMCanvasLayer(canvas, std::move(name)), source_(std::move(source)) {
  if (!source_) throw ErrProgrammingError("A grid layer needs a grid source");
}

void GridCanvasLayer::setModified() { source_->Modified(); }

vtkDataSet* GridCanvasLayer::grid() const {
  source_->Update();
  return source_->GetOutput();
}

CRectangularPrism GridCanvasLayer::boxDrawnBy(vtkMapper& mapper, vtkRenderer& renderer) {
  mapper.GetInputAlgorithm()->Update();
  vtkDataSet* const drawn = mapper.GetInput();
  return drawn ? getVisibleBoundingBox(*drawn, renderer) : CRectangularPrism();
}

// Wireframe

WireGridCanvasLayer::WireGridCanvasLayer(GhostZEMCanvas& canvas, std::string name,
                                         vtkSmartPointer<GridSource> source)
    : GridCanvasLayer(canvas, std::move(name), std::move(source)),
      edgeMapper_(vtkSmartPointer<vtkDataSetMapper>::New()),
      faceMapper_(vtkSmartPointer<vtkDataSetMapper>::New()),
      edges_(vtkSmartPointer<vtkExtractEdges>::New()) {
  // Both are drawn in a colour of their own, whatever data the source gives the grid.
  edgeMapper_->ScalarVisibilityOff();
  faceMapper_->ScalarVisibilityOff();
  edgeActor_ = actorOf(*edgeMapper_);
  faceActor_ = actorOf(*faceMapper_);
  addProp(*edgeActor_);
  addProp(*faceActor_);
  edgeActor_->GetProperty()->SetRepresentationToWireframe();
  faceActor_->GetProperty()->SetRepresentationToSurface();
  faceActor_->GetProperty()->SetColor(0.99, 0.99, 0.99);
  faceActor_->GetProperty()->SetOpacity(0.01);

  edges_->SetInputConnection(this->source().GetOutputPort());
  addStage(*edges_, *edgeMapper_);
  faceStage_ = &addStage(this->source(), *faceMapper_);
  if (clipping()) start_clipping();
}

void WireGridCanvasLayer::start_clipping() {
  cutEdgeMapper_ = vtkSmartPointer<vtkDataSetMapper>::New();
  cutEdgeMapper_->ScalarVisibilityOff();
  cutEdgeMapper_->SetInputConnection(faceStage_->clipper()->GetOutputPort());
  cutEdgeActor_ = actorOf(*cutEdgeMapper_);
  cutEdgeActor_->SetProperty(edgeActor_->GetProperty());
  addProp(*cutEdgeActor_);
}

void WireGridCanvasLayer::stop_clipping() {
  if (cutEdgeActor_) removeProp(*cutEdgeActor_);
  cutEdgeActor_ = nullptr;
  cutEdgeMapper_ = nullptr;
}

void WireGridCanvasLayer::set_color(const CColor& color) { setLook(*edgeActor_, color); }

void WireGridCanvasLayer::set_lineWidth(int width) { setLineWidth(*edgeActor_, width); }

void WireGridCanvasLayer::setCoincidentTopologyParams(double factor, double units) {
  setLineOffset(*edgeMapper_, factor, units);
}

CRectangularPrism WireGridCanvasLayer::visibleBoundingBox(vtkRenderer& renderer) const {
  return boxDrawnBy(*edgeMapper_, renderer);
}

vtkProp3D* WireGridCanvasLayer::get_pickable_prop3d() { return faceActor_; }

// Segments

SegmentGridCanvasLayer::SegmentGridCanvasLayer(GhostZEMCanvas& canvas, std::string name,
                                               vtkSmartPointer<GridSource> source)
    : GridCanvasLayer(canvas, std::move(name), std::move(source)),
      mapper_(vtkSmartPointer<vtkDataSetMapper>::New()) {
  mapper_->ScalarVisibilityOff();  // the lines have a colour of their own
  actor_ = actorOf(*mapper_);
  addProp(*actor_);
  actor_->GetProperty()->SetRepresentationToWireframe();
  addStage(this->source(), *mapper_);
}

void SegmentGridCanvasLayer::set_color(const CColor& color) { setLook(*actor_, color); }

void SegmentGridCanvasLayer::set_lineWidth(int width) { setLineWidth(*actor_, width); }

void SegmentGridCanvasLayer::setCoincidentTopologyParams(double factor, double units) {
  setLineOffset(*mapper_, factor, units);
}

CRectangularPrism SegmentGridCanvasLayer::visibleBoundingBox(vtkRenderer& renderer) const {
  return boxDrawnBy(*mapper_, renderer);
}

// Filled

FilledGridCanvasLayer::FilledGridCanvasLayer(GhostZEMCanvas& canvas, std::string name,
                                             vtkSmartPointer<GridSource> source)
    : GridCanvasLayer(canvas, std::move(name), std::move(source)),
      mapper_(vtkSmartPointer<vtkDataSetMapper>::New()) {
  actor_ = actorOf(*mapper_);
  addProp(*actor_);
  actor_->GetProperty()->SetRepresentationToSurface();
  addStage(this->source(), *mapper_);
}

void FilledGridCanvasLayer::set_opacity(double opacity) {
  actor_->GetProperty()->SetOpacity(opacity);
}

void FilledGridCanvasLayer::set_lookupTable(vtkSmartPointer<vtkLookupTable> table, double min,
                                            double max) {
  minval_ = min;
  maxval_ = max;
  setLookupTable(*mapper_, *table, min, max);
  updateContourMap();
}

vtkDataSetMapper& FilledGridCanvasLayer::mapper() const { return *mapper_; }

vtkScalarsToColors* FilledGridCanvasLayer::get_lookupTable() { return mapper_->GetLookupTable(); }

void FilledGridCanvasLayer::setCoincidentTopologyParams(double factor, double units) {
  setPolygonOffset(*mapper_, factor, units);
}

CRectangularPrism FilledGridCanvasLayer::visibleBoundingBox(vtkRenderer& renderer) const {
  return boxDrawnBy(*mapper_, renderer);
}

vtkProp3D* FilledGridCanvasLayer::get_pickable_prop3d() { return actor_; }

SolidFilledGridCanvasLayer::SolidFilledGridCanvasLayer(GhostZEMCanvas& canvas, std::string name,
                                                       vtkSmartPointer<GridSource> source)
    : FilledGridCanvasLayer(canvas, std::move(name), std::move(source)) {
  mapper().SetScalarModeToUseCellData();
}

void SolidFilledGridCanvasLayer::set_CellData(vtkSmartPointer<vtkDataArray> values) {
  source().SetCellData(values);
}

// Contours

ContourGridCanvasLayer::ContourGridCanvasLayer(GhostZEMCanvas& canvas, std::string name,
                                               vtkSmartPointer<GridSource> source)
    : GridCanvasLayer(canvas, std::move(name), std::move(source)),
      mapper_(vtkSmartPointer<vtkPolyDataMapper>::New()),
      surface_(vtkSmartPointer<vtkGeometryFilter>::New()),
      bands_(vtkSmartPointer<vtkBandedPolyDataContourFilter>::New()) {
  actor_ = actorOf(*mapper_);
  addProp(*actor_);
  actor_->GetProperty()->SetInterpolationToFlat();
  bands_->SetInputConnection(surface_->GetOutputPort());
  bands_->SetScalarModeToValue();
  mapper_->SetScalarModeToUseCellData();
  mapper_->SetInputConnection(bands_->GetOutputPort());
  addStage(this->source(), *surface_);
}

void ContourGridCanvasLayer::set_pointData(vtkSmartPointer<vtkDoubleArray> values) {
  source().SetPointData(values);
}

void ContourGridCanvasLayer::set_nContours(int n, double min, double max) {
  bands_->GenerateValues(n, min, max);
  mapper_->SetScalarRange(min, max);
}

void ContourGridCanvasLayer::set_lookupTable(vtkSmartPointer<vtkLookupTable> table, double min,
                                             double max) {
  setLookupTable(*mapper_, *table, min, max);
  updateContourMap();
}

vtkScalarsToColors* ContourGridCanvasLayer::get_lookupTable() { return mapper_->GetLookupTable(); }

void ContourGridCanvasLayer::writeVTK(const std::string& filename) {
  vtkNew<vtkXMLPolyDataWriter> writer;
  writer->SetInputConnection(bands_->GetOutputPort());
  writer->SetFileName(filename.c_str());
  writer->SetDataModeToAscii();
  if (!writer->Write() || writer->GetErrorCode())
    throw ErrUserError("Cannot write the contours to " + filename);
}

void ContourGridCanvasLayer::setCoincidentTopologyParams(double factor, double units) {
  setPolygonOffset(*mapper_, factor, units);
}

CRectangularPrism ContourGridCanvasLayer::visibleBoundingBox(vtkRenderer& renderer) const {
  return boxDrawnBy(*mapper_, renderer);
}

}  // namespace zem
