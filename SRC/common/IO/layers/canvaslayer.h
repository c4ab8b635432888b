// The bases of the display layers.
#pragma once

#include <deque>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include <vtkSmartPointer.h>

#include "common/IO/gridsourcebase.h"
#include "common/IO/layers/clippablestage.h"
#include "common/python/pythonexportable.h"
#include "common/runtime/lock.h"
#include "common/runtime/reachedholds.h"
#include "common/runtime/weakref.h"
#include "common/values/geometry.h"
#include "common/voxels/voxelfilter.h"

class vtkAbstractCellLocator;
class vtkActor;
class vtkProp;
class vtkProp3D;
class vtkRenderer;
class vtkScalarsToColors;

namespace zem {

class GhostZEMCanvas;

/// One visual component of a canvas. A layer is driven by one thread at a time, which holds
/// sceneLock() where another may save or change the canvas meanwhile. The voxel filters that it is
/// given tell it when their answers change.
class ZEMCanvasLayerBase : public PythonExportable<ZEMCanvasLayerBase>, public FilteredLayer {
public:
  ZEMCanvasLayerBase(const ZEMCanvasLayerBase&) = delete;

  const std::string& name() const { return name_; }
  std::string_view modulename() const final { return "radare.SWIG.common.IO.canvaslayer"; }

  /// Without `force`, these do nothing to a layer that is in that state already.
  virtual void show(bool force) = 0;
  virtual void hide(bool force) = 0;
  virtual bool showing() const = 0;
  /// Takes all that it draws off the canvas, which freeing it does not.
  virtual void destroy() = 0;
  virtual bool pickable() = 0;

  /// What it draws has changed.
  void setModified() override = 0;
  /// Moves it in depth against what is drawn in the same place, as glPolygonOffset does.
  virtual void setCoincidentTopologyParams(double factor, double units) = 0;
  /// The box of its points that lie in the renderer's view; empty if there are none, or if this
  /// kind of layer is not measured.
  virtual CRectangularPrism visibleBoundingBox(vtkRenderer&) const { return {}; }
  /// Most kinds of layer write nothing.
  virtual void writeVTK(const std::string& /*filename*/) {}
  /// What a call of the layer holds where its canvas may be saved meanwhile: the canvas's scene
  /// lock, which outlives the canvas and the layer.
  virtual std::shared_ptr<RecursiveLock> sceneLock() const = 0;
  /// Adds the holds of what a draw of the layer reads, shared. Under the scene lock or in a call of
  /// the layer.
  virtual void readHolds(ReachedHolds& holds) const = 0;

protected:
  explicit ZEMCanvasLayerBase(std::string name) : name_(std::move(name)) {}

private:
  std::string name_;
};

/// Writes its name.
std::ostream& operator<<(std::ostream& os, const ZEMCanvasLayerBase& layer);

/// A layer of VTK props. It is registered with its canvas for as long as both live.
///
/// A subclass adds its props, and a stage wherever its pipeline is to be clipped. To be picked by
/// cell, face, point or segment it gives a prop and a data set; to be picked by actor, its actors.
class ZEMCanvasLayer : public ZEMCanvasLayerBase {
public:
  ~ZEMCanvasLayer() override;

  // show, hide and setEmpty make the props visible if the layer is showing and not empty. A new
  // layer is neither, but a prop is visible from when it is added until one of them acts.
  void show(bool force) override;
  void hide(bool force) override;
  bool showing() const override { return showing_; }
  std::shared_ptr<RecursiveLock> sceneLock() const override { return sceneLock_; }
  bool getEmpty() const { return empty_; }
  /// Those of the grid sources that it draws.
  void readHolds(ReachedHolds& holds) const override;
  void setEmpty(bool empty);

  void destroy() override { removeAllProps(); }
  /// Leaves the layer empty.
  void removeAllProps();

  /// The canvas calls this when it takes a view's clipping.
  virtual void set_clipping(bool clipping, bool inverted);

  /// Makes the canvas's colour bar show this layer's table.
  void installContourMap();
  virtual vtkScalarsToColors* get_lookupTable() { return nullptr; }

  bool pickable() final { return get_pickable_prop3d() || !get_pickable_actors().empty(); }
  virtual std::vector<vtkActor*> get_pickable_actors() { return {}; }
  virtual vtkProp3D* get_pickable_prop3d() { return nullptr; }
  /// The data set, up to date, whose cells and points the picks report.
  virtual vtkDataSet* get_pickable_dataset() { return nullptr; }
  /// A locator over that data set, which is built again only when that has been modified. Null if
  /// there are no cells.
  vtkAbstractCellLocator* get_locator();
  /// A locator over the cells that the pickable prop draws when they are not those of that data
  /// set, as while the canvas clips, kept up to date in the same way; null otherwise. Without it a
  /// picker tries every drawn cell.
  vtkAbstractCellLocator* get_drawn_locator();

protected:
  ZEMCanvasLayer(GhostZEMCanvas& canvas, std::string name);
  /// Its props draw what the source makes, from now on.
  void drawsFrom(const vtkSmartPointer<GridSource>& source) { sources_.push_back(source); }

  void addProp(vtkProp& prop);
  /// Does nothing unless the prop is this layer's.
  void removeProp(vtkProp& prop);
  /// Tells the colour bar, if it is this layer's, that the table has been replaced.
  void updateContourMap();
  /// The box of the cells' points that project into the renderer's window, at whatever depth; for
  /// the canvas's renderer, into the canvas's own window, wherever a save left the renderer.
  CRectangularPrism visibleBoxOf(vtkDataSet& data, vtkRenderer& renderer) const;

  /// Feeds the consumer from the source, clipped whenever the canvas clips, from now on. The stage
  /// lives as long as the layer.
  ClippableStage& addStage(vtkAlgorithm& source, vtkAlgorithm& consumer);
  bool clipping() const { return clipping_; }
  /// Called when every stage has just got its clipper, and just lost it. A constructor that finds
  /// clipping() true has missed the first.
  virtual void start_clipping() {}
  virtual void stop_clipping() {}

private:
  void setPropVisibility(bool visible);
  vtkSmartPointer<vtkTableBasedClipDataSet> getClipper() const;

  WeakRef<GhostZEMCanvas> canvas_;
  /// What its props draw, which the canvas goes on drawing if it is freed with its props shown.
  std::vector<vtkSmartPointer<GridSource>> sources_;
  std::shared_ptr<RecursiveLock> sceneLock_;
  vtkSmartPointer<vtkRenderer> renderer_;
  std::vector<vtkSmartPointer<vtkProp>> props_;
  std::deque<ClippableStage> stages_;
  vtkSmartPointer<vtkAbstractCellLocator> locator_, drawnLocator_;
  bool showing_ = false, empty_ = true, clipping_;
};

}  // namespace zem
