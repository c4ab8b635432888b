/*
 * Ties a layer's props, grid sources and clipping stages to a canvas and its renderer. The
 * constructor registers the layer and takes over the canvas's clipping state; the destructor
 * unregisters it, unless the canvas has gone first. Two flags, shown and empty, together decide
 * the props' visibility, while clipping is switched stage by stage. Cell locators are made on
 * demand and kept for later picks.
 */
#include "common/IO/layers/canvaslayer.h"

#include <algorithm>
#include <cmath>
#include <ostream>

#include <vtkActor.h>
#include <vtkDataSet.h>
#include <vtkIdList.h>
#include <vtkMapper.h>
#include <vtkNew.h>
#include <vtkPlanes.h>
#include <vtkRenderer.h>
#include <vtkTableBasedClipDataSet.h>

#include "common/IO/filters/zemCellLocator.h"
#include "common/IO/ghostzemcanvas.h"
#include "common/IO/vtkutils.h"

namespace zem {

std::ostream& operator<<(std::ostream& os, const ZEMCanvasLayerBase& layer) {
  return os << layer.name();
}

ZEMCanvasLayer::ZEMCanvasLayer(GhostZEMCanvas& canvas, std::string name)
    : ZEMCanvasLayerBase(std::move(name)),
      canvas_(&canvas),
      sceneLock_(canvas.sceneLock()),
      renderer_(canvas.get_renderer()),
      clipping_(canvas.clipping()) {
  canvas.newLayer(*this);
}

ZEMCanvasLayer::~ZEMCanvasLayer() {
  GhostZEMCanvas* const canvas = canvas_.get();
  if (!canvas) return;
  // Props that were not taken off stay in the renderer, and draw their sources still.
  if (!props_.empty()) canvas->keepDrawing(sources_);
  canvas->removeLayer(*this);
}

void ZEMCanvasLayer::readHolds(ReachedHolds& holds) const {
  for (const vtkSmartPointer<GridSource>& source : sources_) source->drawingHolds(holds);
}

// With `force`, visibility is applied even if the flag is unchanged, which reaches props added
// since: addProp() leaves a prop's own visibility as it finds it.
void ZEMCanvasLayer::show(bool force) {
  if (showing_ && !force) return;
  showing_ = true;
  setPropVisibility(!empty_);
}

void ZEMCanvasLayer::hide(bool force) {
  if (!showing_ && !force) return;
  showing_ = false;
  setPropVisibility(false);
}

// On a hidden layer this changes the flag but leaves the props invisible; the next show() then
// goes by it.
void ZEMCanvasLayer::setEmpty(bool empty) {
  if (empty == empty_) return;
  empty_ = empty;
  setPropVisibility(showing_ && !empty_);
}

void ZEMCanvasLayer::setPropVisibility(bool visible) {
  for (vtkProp* prop : props_) prop->SetVisibility(visible);
}

void ZEMCanvasLayer::addProp(vtkProp& prop) {
  props_.emplace_back(&prop);
  renderer_->AddViewProp(&prop);
}

void ZEMCanvasLayer::removeProp(vtkProp& prop) {
  const auto entry = std::find(props_.begin(), props_.end(), &prop);
  // A prop that this layer did not add stays in the renderer.
  if (entry == props_.end()) return;
  renderer_->RemoveViewProp(&prop);
  props_.erase(entry);
}

void ZEMCanvasLayer::removeAllProps() {
  while (!props_.empty()) removeProp(*props_.front());
  // Set directly, as no prop is left to hide. A later setEmpty(false) then counts as a change and
  // shows the new props.
  empty_ = true;
}

ClippableStage& ZEMCanvasLayer::addStage(vtkAlgorithm& source, vtkAlgorithm& consumer) {
  ClippableStage& stage = stages_.emplace_back(source, consumer);
  // set_clipping() hands out clippers only when clipping is switched, so a stage added while it is
  // on must get its own here.
  if (clipping_) stage.setClipper(getClipper());
  return stage;
}

vtkSmartPointer<vtkTableBasedClipDataSet> ZEMCanvasLayer::getClipper() const {
  const GhostZEMCanvas& canvas = canvas_.require("layer's canvas");
  auto clipper = vtkSmartPointer<vtkTableBasedClipDataSet>::New();
  clipper->SetClipFunction(&canvas.planes());
  // Inside out, the clipper keeps the side where the clip function is negative, which for
  // vtkPlanes is the inside; an inverted clip keeps the outside.
  clipper->SetInsideOut(!canvas.invertedClip());
  return clipper;
}

void ZEMCanvasLayer::set_clipping(bool clipping, bool inverted) {
  if (clipping != clipping_) {
    for (ClippableStage& stage : stages_) stage.setClipper(clipping ? getClipper() : nullptr);
    // Recorded before the hooks run, so that a stage added from within them follows the new state.
    clipping_ = clipping;
    clipping ? start_clipping() : stop_clipping();
  }
  if (!clipping) return;
  // Runs even when clipping was already on, so that a change of `inverted` alone takes effect on
  // the existing clippers.
  for (ClippableStage& stage : stages_) stage.clipper()->SetInsideOut(!inverted);
}

void ZEMCanvasLayer::installContourMap() {
  if (GhostZEMCanvas* canvas = canvas_.get()) canvas->setContourMap(*this, get_lookupTable());
}

void ZEMCanvasLayer::updateContourMap() {
  GhostZEMCanvas* const canvas = canvas_.get();
  if (canvas && get_lookupTable()) canvas->updateContourMap(*this, get_lookupTable());
}

namespace {

/// The locator, made if need be, over the data, built again only if that has changed.
vtkAbstractCellLocator* locatorOver(vtkSmartPointer<vtkAbstractCellLocator>& locator,
                                    vtkDataSet* data) {
  if (!data || data->GetNumberOfCells() == 0) return nullptr;
  // Not lazy: VTK's lazy locators overlook a change of their data, which Update() does not.
  if (!locator) locator = vtkSmartPointer<zemCellLocator>::New();
  locator->SetDataSet(data);
  locator->Update();
  return locator;
}

}  // namespace

vtkAbstractCellLocator* ZEMCanvasLayer::get_locator() {
  return locatorOver(locator_, get_pickable_dataset());
}

// Null where get_locator() already covers what is drawn, or where the prop is no actor with a
// mapper. The second locator lets both data sets keep their own built search structure.
vtkAbstractCellLocator* ZEMCanvasLayer::get_drawn_locator() {
  vtkActor* const actor = vtkActor::SafeDownCast(get_pickable_prop3d());
  vtkMapper* const mapper = actor ? actor->GetMapper() : nullptr;
  if (!mapper) return nullptr;
  mapper->Update();
  vtkDataSet* const drawn = mapper->GetInputAsDataSet();
  if (drawn == get_pickable_dataset()) return nullptr;
  return locatorOver(drawnLocator_, drawn);
}

// The box, in world coordinates, of the cell corners that project into the view. Depth is not
// tested: a corner at view position (0.5, -1, 3) counts, one at (1.2, 0, 0) does not. With no
// corner in view, the box stays as constructed.
CRectangularPrism ZEMCanvasLayer::visibleBoxOf(vtkDataSet& data, vtkRenderer& given) const {
  GhostZEMCanvas* const canvas = canvas_.get();
  vtkRenderer& renderer = canvas && &given == renderer_ ? canvas->viewRenderer() : given;
  renderer.GetActiveCamera();  // VTK makes it on demand, but not for a projection
  CRectangularPrism box;
  // Neighbouring cells share points, and each is projected once. A point that no cell uses is
  // never looked at.
  std::vector<bool> seen(data.GetNumberOfPoints());
  vtkNew<vtkIdList> ids;
  for (vtkIdType cell = 0; cell < data.GetNumberOfCells(); ++cell) {
    data.GetCellPoints(cell, ids);
    for (const vtkIdType id : *ids) {
      if (seen[id]) continue;
      seen[id] = true;
      const Coord3D point = toCoord(data.GetPoint(id));
      Coord3D inView = point;
      // WorldToView() overwrites its arguments, hence the copy: `point` keeps the world position
      // for the box.
      renderer.WorldToView(inView[0], inView[1], inView[2]);
      if (std::abs(inView[0]) <= 1 && std::abs(inView[1]) <= 1) box.swallow(point);
    }
  }
  return box;
}

}  // namespace zem
