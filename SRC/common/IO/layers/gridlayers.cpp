/*
 * Wires grid sources to actors, one pipeline for each kind of layer. The base keeps the source,
 * the mapper and the first actor, and each concrete constructor then joins them through a
 * clippable stage, directly or with filters before or after it. Data is pulled along that path
 * when a render, a pick or a measurement asks for it, so the setters only change properties or
 * mark things modified. Values given to a layer are stored in its source, which other layers may
 * share.
 */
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

#include "common/runtime/writefile.h"
#include "common/runtime/zemerror.h"

namespace zem {

// Leaves the mapper without an input. Each concrete constructor must connect one, since
// visibleBoundingBox updates the mapper's input algorithm without a check for null.
GridCanvasLayer::GridCanvasLayer(GhostZEMCanvas& canvas, std::string name,
                                 vtkSmartPointer<GridSource> source,
                                 vtkSmartPointer<vtkMapper> mapper, Drawn drawn)
    : ZEMCanvasLayer(canvas, std::move(name)),
      source_(std::move(source)),
      mapper_(std::move(mapper)),
      actor_(vtkSmartPointer<vtkActor>::New()),
      drawn_(drawn) {
  if (!source_) throw ErrProgrammingError("A grid layer needs a grid source");
  drawsFrom(source_);
  actor_->SetMapper(mapper_);
  addProp(*actor_);
}

void GridCanvasLayer::setModified() { source_->Modified(); }

// VTK keeps separate depth offsets for lines and for polygons, so the kind passed at construction
// decides which pair is set. The offsets are relative to VTK's global ones and touch this mapper
// alone.
void GridCanvasLayer::setCoincidentTopologyParams(double factor, double units) {
  drawn_ == Drawn::lines
      ? mapper_->SetRelativeCoincidentTopologyLineOffsetParameters(factor, units)
      : mapper_->SetRelativeCoincidentTopologyPolygonOffsetParameters(factor, units);
}

CRectangularPrism GridCanvasLayer::visibleBoundingBox(vtkRenderer& renderer) const {
  // Brings the pipeline up to date first, as the box may be asked for before any render. What is
  // measured is the mapper's input, after clipping and filtering, not the source's grid.
  mapper_->GetInputAlgorithm()->Update();
  vtkDataSet* const drawn = mapper_->GetInput();
  return drawn ? visibleBoxOf(*drawn, renderer) : CRectangularPrism();
}

vtkDataSet* GridCanvasLayer::grid() const {
  // GetOutput runs nothing by itself, so without the update the grid could be stale or still
  // empty.
  source_->Update();
  return source_->GetOutput();
}

vtkActor& GridCanvasLayer::actor() const { return *actor_; }

vtkMapper& GridCanvasLayer::mapper() const { return *mapper_; }

// The range goes to the table as well as the mapper, so the table is right for other readers
// before the next render. A table shared between layers therefore takes the range of the last
// call. The colour bar is told last, when the mapper already has both.
void GridCanvasLayer::colourBy(vtkLookupTable& table, double min, double max) {
  mapper_->SetScalarRange(min, max);
  table.SetRange(min, max);
  mapper_->SetLookupTable(&table);
  updateContourMap();
}

// Lines

LineGridCanvasLayer::LineGridCanvasLayer(GhostZEMCanvas& canvas, std::string name,
                                         vtkSmartPointer<GridSource> source,
                                         vtkSmartPointer<vtkMapper> mapper)
    : GridCanvasLayer(canvas, std::move(name), std::move(source), std::move(mapper), Drawn::lines) {
  // The parameter hides the method of the same name and has been moved from, hence this->. With
  // scalars off, the actor's own colour shows even if the grid carries data.
  this->mapper().ScalarVisibilityOff();
  actor().GetProperty()->SetRepresentationToWireframe();
}

void LineGridCanvasLayer::set_color(const CColor& color) {
  actor().GetProperty()->SetColor(color.getRed(), color.getGreen(), color.getBlue());
}

void LineGridCanvasLayer::set_lineWidth(int width) {
  actor().GetProperty()->SetLineWidth(static_cast<float>(width));
}

WireGridCanvasLayer::WireGridCanvasLayer(GhostZEMCanvas& canvas, std::string name,
                                         vtkSmartPointer<GridSource> source)
    : LineGridCanvasLayer(canvas, std::move(name), std::move(source),
                          vtkSmartPointer<vtkDataSetMapper>::New()),
      faceActor_(vtkSmartPointer<vtkActor>::New()),
      faceMapper_(vtkSmartPointer<vtkDataSetMapper>::New()) {
  faceMapper_->ScalarVisibilityOff();
  faceActor_->SetMapper(faceMapper_);
  addProp(*faceActor_);
  faceActor_->GetProperty()->SetRepresentationToSurface();
  faceActor_->GetProperty()->SetColor(0.99, 0.99, 0.99);
  // Not zero, because VTK's pickers pass over an actor whose opacity is zero.
  faceActor_->GetProperty()->SetOpacity(0.01);

  // Edges are extracted before the stage, so clipping shortens lines and adds none along the cut.
  // The faces have a stage of their own, fed by the whole cells, from which the edges of the cut
  // can be drawn.
  vtkNew<vtkExtractEdges> edges;
  edges->SetInputConnection(this->source().GetOutputPort());
  addStage(*edges, mapper());
  faceStage_ = &addStage(this->source(), *faceMapper_);
  // Must follow the assignment of faceStage_, which start_clipping reads. The qualified call names
  // the override that runs, since virtual dispatch in a constructor does not go beyond this class.
  if (clipping()) WireGridCanvasLayer::start_clipping();
}

void WireGridCanvasLayer::start_clipping() {
  cutEdgeMapper_ = vtkSmartPointer<vtkDataSetMapper>::New();
  cutEdgeMapper_->ScalarVisibilityOff();
  // Reads the clipped cells rather than the clipped edges, so that the outlines of the newly cut
  // faces are included.
  cutEdgeMapper_->SetInputConnection(faceStage_->clipped()->GetOutputPort());
  cutEdgeActor_ = vtkSmartPointer<vtkActor>::New();
  cutEdgeActor_->SetMapper(cutEdgeMapper_);
  // The property object is shared, not copied: the wireframe representation and later calls of
  // set_color and set_lineWidth apply to both actors.
  cutEdgeActor_->SetProperty(actor().GetProperty());
  addProp(*cutEdgeActor_);
}

void WireGridCanvasLayer::stop_clipping() {
  // The prop is removed while the actor still exists, and only then are the references dropped. A
  // call with no cut edges present changes nothing.
  if (cutEdgeActor_) removeProp(*cutEdgeActor_);
  cutEdgeActor_ = nullptr;
  cutEdgeMapper_ = nullptr;
}

// The faces rather than the wires, so a pick between two edges still hits the cell.
vtkProp3D* WireGridCanvasLayer::get_pickable_prop3d() { return faceActor_; }

SegmentGridCanvasLayer::SegmentGridCanvasLayer(GhostZEMCanvas& canvas, std::string name,
                                               vtkSmartPointer<GridSource> source)
    : LineGridCanvasLayer(canvas, std::move(name), std::move(source),
                          vtkSmartPointer<vtkDataSetMapper>::New()) {
  addStage(this->source(), mapper());
}

// Surfaces

FilledGridCanvasLayer::FilledGridCanvasLayer(GhostZEMCanvas& canvas, std::string name,
                                             vtkSmartPointer<GridSource> source)
    : GridCanvasLayer(canvas, std::move(name), std::move(source),
                      vtkSmartPointer<vtkDataSetMapper>::New(), Drawn::surfaces) {
  actor().GetProperty()->SetRepresentationToSurface();
  addStage(this->source(), mapper());
}

void FilledGridCanvasLayer::set_opacity(double opacity) {
  actor().GetProperty()->SetOpacity(opacity);
}

// The table is dereferenced, so it must not be null. The range is kept for minval and maxval,
// apart from the mapper's copy.
void FilledGridCanvasLayer::set_lookupTable(const vtkSmartPointer<vtkLookupTable>& table,
                                            double min, double max) {
  minval_ = min;
  maxval_ = max;
  colourBy(*table, min, max);
}

vtkProp3D* FilledGridCanvasLayer::get_pickable_prop3d() { return &actor(); }

vtkScalarsToColors* FilledGridCanvasLayer::get_lookupTable() { return mapper().GetLookupTable(); }

SolidFilledGridCanvasLayer::SolidFilledGridCanvasLayer(GhostZEMCanvas& canvas, std::string name,
                                                       vtkSmartPointer<GridSource> source)
    : FilledGridCanvasLayer(canvas, std::move(name), std::move(source)) {
  // In its default mode the mapper prefers point scalars if the grid has them, and then a cell
  // would not show its own value.
  mapper().SetScalarModeToUseCellData();
}

void SolidFilledGridCanvasLayer::set_CellData(const vtkSmartPointer<vtkDataArray>& values) {
  source().SetCellData(values);
}

// Contours

ContourGridCanvasLayer::ContourGridCanvasLayer(GhostZEMCanvas& canvas, std::string name,
                                               vtkSmartPointer<GridSource> source)
    : GridCanvasLayer(canvas, std::move(name), std::move(source),
                      vtkSmartPointer<vtkPolyDataMapper>::New(), Drawn::surfaces),
      surface_(vtkSmartPointer<vtkGeometryFilter>::New()),
      bands_(vtkSmartPointer<vtkBandedPolyDataContourFilter>::New()) {
  actor().GetProperty()->SetInterpolationToFlat();
  // The banding filter takes only polydata, so surface_ first reduces the grid to its outer faces.
  bands_->SetInputConnection(surface_->GetOutputPort());
  // Each band carries a contour value instead of its index, which lets the lookup table's range be
  // given in the units of the data.
  bands_->SetScalarModeToValue();
  mapper().SetScalarModeToUseCellData();
  mapper().SetInputConnection(bands_->GetOutputPort());
  // The stage sits ahead of the surface filter, so clipping precedes banding and the cut faces get
  // bands too.
  addStage(this->source(), *surface_);
}

void ContourGridCanvasLayer::set_pointData(const vtkSmartPointer<vtkDoubleArray>& values) {
  source().SetPointData(values);
}

void ContourGridCanvasLayer::set_nContours(int n, double min, double max) {
  // The values are evenly spaced: n = 5 from 0 to 1 gives 0, 0.25, 0.5, 0.75 and 1, and a point of
  // value 0.3 lies in the band coloured as 0.25. A later set_lookupTable replaces the mapper's
  // range but not these values.
  bands_->GenerateValues(n, min, max);
  mapper().SetScalarRange(min, max);
}

void ContourGridCanvasLayer::set_lookupTable(const vtkSmartPointer<vtkLookupTable>& table,
                                             double min, double max) {
  colourBy(*table, min, max);
}

vtkScalarsToColors* ContourGridCanvasLayer::get_lookupTable() { return mapper().GetLookupTable(); }

void ContourGridCanvasLayer::writeVTK(const std::string& filename) {
  // Saved as every file is: VTK's writer is given a scratch file, never the file itself.
  ReplacementFile file(filename);
  ScratchFile scratch(filename);
  vtkNew<vtkXMLPolyDataWriter> writer;
  writer->SetInputConnection(bands_->GetOutputPort());
  writer->SetFileName(scratch.path().c_str());
  writer->SetDataModeToAscii();
  // Write pulls the pipeline, so the bands are current even if nothing was rendered. Its result
  // and the error code are both looked at, and either one counts as a failure.
  if (!writer->Write() || writer->GetErrorCode()) scratch.fail();
  scratch.checkWhole();
  file.copyFrom(scratch.descriptor());
  // Comes last, so an exception from any step above leaves without committing.
  file.commit();
}

}  // namespace zem
