/*
 * Draws a glyph at the centre of each cell, along with the cells themselves. The grid feeds the
 * cell centres, these feed the glyph filter, and its output goes through a second clippable stage
 * to an actor of its own. Each cell has one direction in a cell array, which must be emptied and
 * filled in step with the grid. The cones turn to these directions and the spheres ignore them.
 */
#include "common/IO/layers/glyphlayers.h"

#include <vtkActor.h>
#include <vtkCellCenters.h>
#include <vtkCellData.h>
#include <vtkConeSource.h>
#include <vtkDataSetMapper.h>
#include <vtkDoubleArray.h>
#include <vtkGlyph3D.h>
#include <vtkProperty.h>
#include <vtkSphereSource.h>
#include <vtkUnstructuredGrid.h>

namespace zem {
namespace {

// The directions are an array of the cells, not their normals, which would light the cells. The
// centres pass them on to the glyphs, as the array that the glyphs take for normals.
constexpr const char* directionsName = "directions";
// The index of the normals among the input arrays of vtkGlyph3D, which ConeGlyphLayer tells it to
// orient by.
constexpr int normalsArray = 2;

}  // namespace

GlyphedLayer::GlyphedLayer(GhostZEMCanvas& canvas, std::string name)
    : SimpleCellLayer(canvas, std::move(name)),
      directions_(vtkSmartPointer<vtkDoubleArray>::New()),
      centres_(vtkSmartPointer<vtkCellCenters>::New()),
      glyphs_(vtkSmartPointer<vtkGlyph3D>::New()),
      glyphMapper_(vtkSmartPointer<vtkDataSetMapper>::New()),
      glyphActor_(vtkSmartPointer<vtkActor>::New()) {
  directions_->SetNumberOfComponents(3);
  directions_->SetName(directionsName);
  attachDirections();
  centres_->SetInputData(&grid());
  glyphs_->SetInputConnection(centres_->GetOutputPort());
  glyphs_->SetInputArrayToProcess(normalsArray, 0, 0, vtkDataObject::FIELD_ASSOCIATION_POINTS,
                                  directionsName);
  // The glyphs take their colour from the actor's property, which set_glyphColor sets, and not
  // from data.
  glyphMapper_->ScalarVisibilityOff();
  glyphActor_->SetMapper(glyphMapper_);
  addProp(*glyphActor_);
  // The clipper comes after the glyphs, so it cuts the glyphs themselves, and the centres are
  // those of the whole grid.
  addStage(*glyphs_, *glyphMapper_);
}

vtkGlyph3D& GlyphedLayer::glyphs() const { return *glyphs_; }

// Needed after each emptying of the grid, which drops its cell arrays. Reset takes the count back
// to zero, so the next direction belongs to cell 0.
void GlyphedLayer::attachDirections() {
  directions_->Reset();
  grid().GetCellData()->AddArray(directions_);
}

void GlyphedLayer::newGrid(vtkPoints& points, int ncells) {
  SimpleCellLayer::newGrid(points, ncells);
  attachDirections();
}

void GlyphedLayer::addCell(VTKCellType type, vtkIdList& pointIds) {
  // The zero keeps one direction for each cell; a glyph with a zero direction is not turned.
  addDirectedCell(type, pointIds, {0, 0, 0});
}

void GlyphedLayer::addDirectedCell(VTKCellType type, vtkIdList& pointIds,
                                   const Coord3D& direction) {
  // The cell goes first: if a bad id throws, no direction is added, and later ones still match
  // their cells.
  SimpleCellLayer::addCell(type, pointIds);
  directions_->InsertNextTuple(direction.data());
}

void GlyphedLayer::clear() {
  SimpleCellLayer::clear();
  // The base's clear does not come through this class's newGrid, so the array has to be attached
  // again here.
  attachDirections();
}

void GlyphedLayer::setModified() {
  SimpleCellLayer::setModified();
  recomputeDirections();
}

// This calculates nothing: it marks the stored directions as changed, so that the next update
// makes the glyphs from them again.
void GlyphedLayer::recomputeDirections() { directions_->Modified(); }

void GlyphedLayer::set_glyphColor(const CColor& color) {
  glyphActor_->GetProperty()->SetColor(color.getRed(), color.getGreen(), color.getBlue());
}

ConeGlyphLayer::ConeGlyphLayer(GhostZEMCanvas& canvas, std::string name)
    : GlyphedLayer(canvas, std::move(name)), cone_(vtkSmartPointer<vtkConeSource>::New()) {
  glyphs().SetSourceConnection(cone_->GetOutputPort());
  glyphs().OrientOn();
  glyphs().SetVectorModeToUseNormal();
}

void ConeGlyphLayer::set_coneGeometry(double size, int resolution) {
  cone_->SetRadius(size / 2);
  cone_->SetHeight(size);
  cone_->SetResolution(resolution);
}

EdgeGlyphLayer::EdgeGlyphLayer(GhostZEMCanvas& canvas, std::string name)
    : ConeGlyphLayer(canvas, std::move(name)) {
  // Only the cells become wireframe, as the cones have another actor.
  actor().GetProperty()->SetRepresentationToWireframe();
}

void EdgeGlyphLayer::set_lineWidth(double width) {
  actor().GetProperty()->SetLineWidth(static_cast<float>(width));
}

PointGlyphLayer::PointGlyphLayer(GhostZEMCanvas& canvas, std::string name)
    : GlyphedLayer(canvas, std::move(name)), sphere_(vtkSmartPointer<vtkSphereSource>::New()) {
  glyphs().SetSourceConnection(sphere_->GetOutputPort());
  glyphs().ScalingOn();
  glyphs().SetScaleFactor(1.0);
  glyphs().OrientOff();
}

void PointGlyphLayer::set_sphereGeometry(double size, int resolution) {
  sphere_->SetRadius(size / 2);
  sphere_->SetThetaResolution(resolution);
  // Half as many steps from pole to pole as around, but at least 2 are asked for: 8 gives 4, and 3
  // gives 2 where halving would give 1.
  sphere_->SetPhiResolution(resolution < 5 ? 2 : resolution / 2);
}

}  // namespace zem
