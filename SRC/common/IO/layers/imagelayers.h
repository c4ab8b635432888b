// The layers that draw voxels: an image in its own colours, and voxels of it in one colour.
#pragma once

#include "common/IO/layers/canvaslayer.h"
#include "common/runtime/lock.h"
#include "common/values/ccolor.h"

class vtkAlgorithmOutput;
class vtkDataSetMapper;

namespace zem {

class ImageBase;
class zemExcludeVoxels;
class zemImageToGrid;

/// image data -> voxel grid -> the voxels that the filter includes, if it has one -> clippable
/// stage -> one actor, which colours each voxel as the image does. The image's spacing places it.
///
/// The image and the filter may be freed first; then it draws nothing, or every voxel.
class ImageCanvasLayer : public ZEMCanvasLayer {
public:
  ImageCanvasLayer(GhostZEMCanvas& canvas, std::string name);
  std::string_view classname() const override { return "ImageCanvasLayer"; }

  /// Showing the image again only takes its present data.
  void set_image(const ImageBase& image);
  /// Null, or a filter that passes every voxel, shows them all. The filter is told the layer.
  void set_filter(VoxelFilter* filter);
  /// Takes the image's data anew, which an edit of the image may have replaced, and draws it all
  /// again at the next render.
  void setModified() override;
  /// Only the filter's answers have changed.
  void filterModified();
  void set_opacity(double opacity);

  /// Every voxel of the image, as cells.
  vtkAlgorithmOutput* griddedImage() const;
  /// What the clipper reads: the voxels that the filter includes.
  vtkAlgorithmOutput* clipperInput() const;

  /// Under the lock, as every rewiring.
  void set_clipping(bool clipping, bool inverted) override;

  vtkProp3D* get_pickable_prop3d() override;
  /// The voxels drawn, filtered and clipped.
  vtkDataSet* get_pickable_dataset() override;
  CRectangularPrism visibleBoundingBox(vtkRenderer& renderer) const override;
  void setCoincidentTopologyParams(double factor, double units) override;
  /// With its image's, shared, and those of a draw through its filter.
  void readHolds(ReachedHolds& holds) const override;

private:
  /// Feeds the clippable stage from the excluder, if there is one, else from the gridder.
  void connectStage();

  WeakRef<const ImageBase> image_;
  HoldRef imageHold_;  // the image's own, which outlives it; under the lock
  vtkSmartPointer<zemImageToGrid> gridder_;
  vtkSmartPointer<zemExcludeVoxels> excluder_;  // only while there is a filter
  vtkSmartPointer<vtkDataSetMapper> mapper_;
  vtkSmartPointer<vtkActor> actor_;
  ClippableStage* stage_;
  mutable SLock lock_;  // over every change of the pipeline's connections
};

/// The voxels of an image layer's grid that a filter includes, whatever that layer's own filter,
/// in one colour: grid -> excluder -> clippable stage -> one actor. It cannot be picked.
///
/// Until it has an image layer and a filter it draws nothing. Either may be freed first.
class MonochromeVoxelLayer : public ZEMCanvasLayer {
public:
  MonochromeVoxelLayer(GhostZEMCanvas& canvas, std::string name);
  std::string_view classname() const override { return "MonochromeVoxelLayer"; }

  void set_image_layer(ImageCanvasLayer& layer);
  /// Tells the filter the layer, and draws anew.
  void set_filter(VoxelFilter& filter);
  /// Redraws the image layer too, and every other layer over it.
  void setModified() override;
  void set_color(const CColor& color);
  void set_opacity(double opacity);
  void setCoincidentTopologyParams(double factor, double units) override;
  /// With those of a draw through its filter.
  void readHolds(ReachedHolds& holds) const override;

private:
  WeakRef<ImageCanvasLayer> imageLayer_;
  vtkSmartPointer<zemExcludeVoxels> excluder_;
  vtkSmartPointer<vtkDataSetMapper> mapper_;
  vtkSmartPointer<vtkActor> actor_;
};

}  // namespace zem
