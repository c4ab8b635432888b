// The layers that draw a grid which their user fills cell by cell.
#pragma once

#include <span>

#include <vtkCellType.h>

#include "common/IO/layers/canvaslayer.h"
#include "common/values/ccolor.h"

class vtkDataSetMapper;
class vtkIdList;
class vtkPoints;
class vtkUnstructuredGrid;

namespace zem {

class VoxelSetBoundary;

/// grid -> clippable stage -> one actor. Filling the grid does not call setEmpty.
class SimpleCellLayer : public ZEMCanvasLayer {
public:
  /// Drops the cells, and shares the points. `ncells` only reserves room.
  virtual void newGrid(vtkPoints& points, int ncells);
  /// An id that is not one of those points' throws ErrBadIndex.
  virtual void addCell(VTKCellType type, vtkIdList& pointIds);
  /// Drops the cells and the points.
  virtual void clear();
  void setModified() override;

  void set_color(const CColor& color);
  void set_opacity(double opacity);
  /// The width of lines and the size of points, in pixels.
  virtual void set_size(double size);
  void setCoincidentTopologyParams(double factor, double units) override;
  /// Of the whole grid, clipped or not.
  CRectangularPrism visibleBoundingBox(vtkRenderer& renderer) const override;

protected:
  SimpleCellLayer(GhostZEMCanvas& canvas, std::string name);

  /// One object for the layer's life. It always has a set of points, and can always take a cell.
  vtkUnstructuredGrid& grid() const;
  vtkActor& actor() const;
  /// Puts a filter between the grid and the clipper.
  void drawThrough(vtkAlgorithm& filter);
  /// Like newGrid, with new points of the layer's own, which it gives.
  vtkPoints& startOwnGrid(int ncells);

private:
  vtkSmartPointer<vtkUnstructuredGrid> grid_;
  vtkSmartPointer<vtkActor> actor_;
  vtkSmartPointer<vtkDataSetMapper> mapper_;
  ClippableStage* stage_;
};

class SimpleFilledCellLayer : public SimpleCellLayer {
public:
  SimpleFilledCellLayer(GhostZEMCanvas& canvas, std::string name)
      : SimpleCellLayer(canvas, std::move(name)) {}
  std::string_view classname() const override { return "SimpleFilledCellLayer"; }
};

/// Picks report the cells of the whole grid, clipped or not.
class PickableFilledCellLayer : public SimpleFilledCellLayer {
public:
  using SimpleFilledCellLayer::SimpleFilledCellLayer;
  std::string_view classname() const override { return "PickableFilledCellLayer"; }

  vtkProp3D* get_pickable_prop3d() override;
  vtkDataSet* get_pickable_dataset() override;
};

class SimplePointCellLayer : public SimpleCellLayer {
public:
  SimplePointCellLayer(GhostZEMCanvas& canvas, std::string name);
  std::string_view classname() const override { return "SimplePointCellLayer"; }

  void set_pointSize(double size);
  void set_size(double size) override { set_pointSize(size); }
};

class SimpleWireframeCellLayer : public SimpleCellLayer {
public:
  /// With `extractEdges` it draws every edge of the cells, which lines have none of; without, only
  /// the lines and the edges of the outer surface.
  SimpleWireframeCellLayer(GhostZEMCanvas& canvas, bool extractEdges, std::string name);
  std::string_view classname() const override { return "SimpleWireframeCellLayer"; }

  void set_lineWidth(double width);
  void set_size(double width) override { set_lineWidth(width); }
};

/// The outline of one voxel.
class SingleVoxelLayer : public SimpleWireframeCellLayer {
public:
  SingleVoxelLayer(GhostZEMCanvas& canvas, std::string name)
      : SimpleWireframeCellLayer(canvas, true, std::move(name)) {}
  std::string_view classname() const override { return "SingleVoxelLayer"; }

  void set_voxel(const ICoord3D& voxel, const Coord3D& voxelSize);
};

/// Segments that share no points.
class LineSegmentLayer : public SimpleWireframeCellLayer {
public:
  LineSegmentLayer(GhostZEMCanvas& canvas, std::string name)
      : SimpleWireframeCellLayer(canvas, false, std::move(name)) {}
  std::string_view classname() const override { return "LineSegmentLayer"; }

  /// Drops the segments. `n` only reserves room.
  void set_nSegs(int n) { startOwnGrid(n); }
  void addSegment(const Coord3D& a, const Coord3D& b);
  /// Does nothing: the points are the layer's own.
  void newGrid(vtkPoints&, int) override {}
};

/// Fills the layer with the edges of the boundary, clipped by the planes if there are any. The
/// planes are in voxel units.
void drawClippedVSB(const VoxelSetBoundary& boundary, std::span<const COrientedPlane> planes,
                    LineSegmentLayer& layer);

}  // namespace zem
