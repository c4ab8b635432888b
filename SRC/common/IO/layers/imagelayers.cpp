/*
 * Draws the voxels of an image by turning the image into a grid of cells, leaving out those a
 * filter rejects, and passing the rest through a clippable stage to one actor. The monochrome
 * layer taps the image layer's grid ahead of that layer's filter, and applies its own. An image
 * layer's filter stage exists only while a filter needs it, so the pipeline is rewired as filters
 * come and go. The lock lets a thread that collects holds see the image's hold and the excluder in
 * a consistent state.
 */
#include "common/IO/layers/imagelayers.h"

#include <vtkActor.h>
#include <vtkDataSetMapper.h>
#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkProperty.h>

#include "common/IO/filters/zemExcludeVoxels.h"
#include "common/IO/filters/zemImageToGrid.h"
#include "common/voxels/imagebase.h"

namespace zem {

ImageCanvasLayer::ImageCanvasLayer(GhostZEMCanvas& canvas, std::string name)
    : ZEMCanvasLayer(canvas, std::move(name)),
      gridder_(vtkSmartPointer<zemImageToGrid>::New()),
      mapper_(vtkSmartPointer<vtkDataSetMapper>::New()),
      actor_(vtkSmartPointer<vtkActor>::New()) {
  // An empty image, until it is given one, so that it can always be drawn.
  gridder_->SetInputData(vtkSmartPointer<vtkImageData>::New());
  actor_->SetMapper(mapper_);
  addProp(*actor_);
  const KeyHolder key(lock_);
  // Kept so that connectStage can change what feeds the stage without rebuilding the mapper's
  // side.
  stage_ = &addStage(*gridder_, *mapper_);
}

void ImageCanvasLayer::set_image(const ImageBase& image) {
  if (&image == image_.get()) return;
  // The hold and the gridder's input change under one key, so readHolds cannot see one image's
  // hold halfway through a switch to another.
  const KeyHolder key(lock_);
  image_ = &image;
  imageHold_ = image.ownHold();
  gridder_->SetInputData(image.getVTKImageData());
}

// Takes no key itself: set_filter, which calls it, already holds one. The choice depends on
// excluder_, so that must be set or cleared beforehand.
void ImageCanvasLayer::connectStage() {
  if (excluder_) {
    stage_->setSource(*excluder_);
  } else {
    stage_->setSource(*gridder_);
  }
}

void ImageCanvasLayer::set_filter(VoxelFilter* filter) {
  const KeyHolder key(lock_);
  if (!filter || filter->trivial()) {
    // Without an excluder the stage already reads the gridder, and there is nothing to undo.
    if (!excluder_) return;
    excluder_ = nullptr;
    connectStage();
    return;
  }
  // One excluder serves successive filters. Replacing one filter that excludes voxels by another
  // changes no connection, only the excluder's filter.
  if (!excluder_) {
    excluder_ = vtkSmartPointer<zemExcludeVoxels>::New();
    excluder_->SetInputConnection(gridder_->GetOutputPort());
    connectStage();
  }
  filter->setCanvasLayer(this);
  excluder_->SetFilter(filter);
}

void ImageCanvasLayer::setModified() {
  if (const ImageBase* const image = image_.get()) {
    gridder_->SetInputData(image->getVTKImageData());
  }
  // An edit in place may leave the same data object as input, which setting it again would not
  // show as a change. Marking the gridder makes it run regardless.
  gridder_->Modified();
}

void ImageCanvasLayer::filterModified() {
  // The gridder is not marked, so its cells are reused and only the selection is made again. With
  // no excluder, no filter affects the picture.
  if (excluder_) excluder_->Modified();
}

void ImageCanvasLayer::set_opacity(double opacity) { actor_->GetProperty()->SetOpacity(opacity); }

vtkAlgorithmOutput* ImageCanvasLayer::griddedImage() const { return gridder_->GetOutputPort(); }

vtkAlgorithmOutput* ImageCanvasLayer::clipperInput() const {
  // Must make the same choice as connectStage, or callers would read something other than what the
  // stage is fed.
  return excluder_ ? excluder_->GetOutputPort() : griddedImage();
}

void ImageCanvasLayer::set_clipping(bool clipping, bool inverted) {
  const KeyHolder key(lock_);
  ZEMCanvasLayer::set_clipping(clipping, inverted);
}

vtkProp3D* ImageCanvasLayer::get_pickable_prop3d() { return actor_; }

vtkDataSet* ImageCanvasLayer::get_pickable_dataset() { return stage_->output(); }

CRectangularPrism ImageCanvasLayer::visibleBoundingBox(vtkRenderer& renderer) const {
  return visibleBoxOf(*stage_->output(), renderer);
}

void ImageCanvasLayer::setCoincidentTopologyParams(double factor, double units) {
  mapper_->SetRelativeCoincidentTopologyPolygonOffsetParameters(factor, units);
}

MonochromeVoxelLayer::MonochromeVoxelLayer(GhostZEMCanvas& canvas, std::string name)
    : ZEMCanvasLayer(canvas, std::move(name)),
      excluder_(vtkSmartPointer<zemExcludeVoxels>::New()),
      mapper_(vtkSmartPointer<vtkDataSetMapper>::New()),
      actor_(vtkSmartPointer<vtkActor>::New()) {
  // An empty grid, until it is given an image layer, so that it can always be drawn.
  vtkNew<zemImageToGrid> nothing;
  nothing->SetInputData(vtkSmartPointer<vtkImageData>::New());
  // The connection holds a reference to the local gridder, which therefore outlives this
  // constructor.
  excluder_->SetInputConnection(nothing->GetOutputPort());
  actor_->SetMapper(mapper_);
  mapper_->ScalarVisibilityOff();
  addProp(*actor_);
  addStage(*excluder_, *mapper_);
}

void MonochromeVoxelLayer::set_image_layer(ImageCanvasLayer& layer) {
  imageLayer_ = &layer;
  // Takes the grid before the image layer's own filter, so voxels hidden there can still be drawn
  // here. The connection keeps that gridder alive even if the layer is freed.
  excluder_->SetInputConnection(layer.griddedImage());
}

void ImageCanvasLayer::readHolds(ReachedHolds& holds) const {
  ZEMCanvasLayer::readHolds(holds);
  // set_image and set_filter may replace the hold and the excluder, so both are read under the
  // key.
  const KeyHolder key(lock_);
  // A draw reads the image's data, which its changes replace and its setSize respaces.
  if (imageHold_) holds.push_back({imageHold_});
  if (excluder_) excluder_->drawingHolds(holds);
}

void MonochromeVoxelLayer::readHolds(ReachedHolds& holds) const {
  ZEMCanvasLayer::readHolds(holds);
  // No lock is needed for the pointer: this excluder is made in the constructor and not replaced.
  excluder_->drawingHolds(holds);
}

void MonochromeVoxelLayer::set_filter(VoxelFilter& filter) {
  filter.setCanvasLayer(this);
  excluder_->SetFilter(&filter);
  setModified();
}

void MonochromeVoxelLayer::setModified() {
  // The image layer goes first, so its gridder has the present data by the time the excluder asks
  // for it. The weak reference gives null if no layer was set or it has been freed, and then only
  // the excluder is marked.
  if (ImageCanvasLayer* const layer = imageLayer_.get()) layer->setModified();
  excluder_->Modified();
}

void MonochromeVoxelLayer::set_color(const CColor& color) {
  actor_->GetProperty()->SetColor(color.getRed(), color.getGreen(), color.getBlue());
}

void MonochromeVoxelLayer::set_opacity(double opacity) {
  actor_->GetProperty()->SetOpacity(opacity);
}

void MonochromeVoxelLayer::setCoincidentTopologyParams(double factor, double units) {
  mapper_->SetRelativeCoincidentTopologyPolygonOffsetParameters(factor, units);
}

}  // namespace zem
