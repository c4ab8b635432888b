// The layers that draw what a grid source makes of a skeleton or a mesh.
#pragma once

#include <vtkSmartPointer.h>

#include "common/IO/gridsourcebase.h"
#include "common/IO/layers/canvaslayer.h"
#include "common/values/ccolor.h"

class vtkBandedPolyDataContourFilter;
class vtkDataSetMapper;
class vtkDoubleArray;
class vtkExtractEdges;
class vtkGeometryFilter;
class vtkLookupTable;
class vtkMapper;
class vtkPolyDataMapper;

namespace zem {

/// Each layer keeps its own reference to its source, and clips where its stages are.
class GridCanvasLayer : public ZEMCanvasLayer {
public:
  /// Marks the source modified, so that every layer that draws it asks it again.
  void setModified() override;

protected:
  GridCanvasLayer(GhostZEMCanvas& canvas, std::string name, vtkSmartPointer<GridSource> source);

  GridSource& source() const { return *source_; }
  /// The source's grid, up to date.
  vtkDataSet* grid() const;
  /// Of the points that the mapper draws.
  static CRectangularPrism boxDrawnBy(vtkMapper& mapper, vtkRenderer& renderer);

private:
  vtkSmartPointer<GridSource> source_;
};

/// A wireframe of every edge of the cells, and where the canvas clips, of the cut faces too. Picks
/// hit an all but transparent surface, and report the source's grid.
class WireGridCanvasLayer : public GridCanvasLayer {
public:
  WireGridCanvasLayer(GhostZEMCanvas& canvas, std::string name, vtkSmartPointer<GridSource> source);
  std::string_view classname() const override { return "WireGridCanvasLayer"; }

  void set_color(const CColor& color);
  void set_lineWidth(int width);
  void setCoincidentTopologyParams(double factor, double units) override;
  CRectangularPrism visibleBoundingBox(vtkRenderer& renderer) const override;

  vtkProp3D* get_pickable_prop3d() override;
  vtkDataSet* get_pickable_dataset() override { return grid(); }

private:
  void start_clipping() override;
  void stop_clipping() override;

  vtkSmartPointer<vtkActor> edgeActor_, faceActor_;
  vtkSmartPointer<vtkDataSetMapper> edgeMapper_, faceMapper_;
  vtkSmartPointer<vtkExtractEdges> edges_;
  ClippableStage* faceStage_;
  // The clipped cells' edges, while the canvas clips. They share the edges' look.
  vtkSmartPointer<vtkActor> cutEdgeActor_;
  vtkSmartPointer<vtkDataSetMapper> cutEdgeMapper_;
};

/// The cells as lines: a line cell is drawn, and a cell with faces by the outline of its faces.
/// Not pickable.
class SegmentGridCanvasLayer : public GridCanvasLayer {
public:
  SegmentGridCanvasLayer(GhostZEMCanvas& canvas, std::string name,
                         vtkSmartPointer<GridSource> source);
  std::string_view classname() const override { return "SegmentGridCanvasLayer"; }

  void set_color(const CColor& color);
  void set_lineWidth(int width);
  void setCoincidentTopologyParams(double factor, double units) override;
  CRectangularPrism visibleBoundingBox(vtkRenderer& renderer) const override;

private:
  vtkSmartPointer<vtkActor> actor_;
  vtkSmartPointer<vtkDataSetMapper> mapper_;
};

/// Surfaces, coloured through a lookup table. Picks report the source's grid.
class FilledGridCanvasLayer : public GridCanvasLayer {
public:
  void set_opacity(double opacity);
  /// Colours the values from min to max, and tells the colour bar if it is this layer's.
  virtual void set_lookupTable(vtkSmartPointer<vtkLookupTable> table, double min, double max);
  vtkScalarsToColors* get_lookupTable() override;
  /// The range last given to set_lookupTable; 0 and 1 before.
  double minval() const { return minval_; }
  double maxval() const { return maxval_; }

  void setCoincidentTopologyParams(double factor, double units) override;
  CRectangularPrism visibleBoundingBox(vtkRenderer& renderer) const override;
  vtkProp3D* get_pickable_prop3d() override;
  vtkDataSet* get_pickable_dataset() override { return grid(); }

protected:
  FilledGridCanvasLayer(GhostZEMCanvas& canvas, std::string name,
                        vtkSmartPointer<GridSource> source);
  vtkDataSetMapper& mapper() const;

private:
  vtkSmartPointer<vtkActor> actor_;
  vtkSmartPointer<vtkDataSetMapper> mapper_;
  double minval_ = 0, maxval_ = 1;
};

/// Each cell in the colour of its value.
class SolidFilledGridCanvasLayer : public FilledGridCanvasLayer {
public:
  SolidFilledGridCanvasLayer(GhostZEMCanvas& canvas, std::string name,
                             vtkSmartPointer<GridSource> source);
  std::string_view classname() const override { return "SolidFilledGridCanvasLayer"; }

  /// Gives the source the values, which every layer that draws it then shows.
  void set_CellData(vtkSmartPointer<vtkDataArray> values);
};

/// Bands of the values at the points, each in the colour of the contour value at its bottom. Not
/// pickable.
class ContourGridCanvasLayer : public GridCanvasLayer {
public:
  ContourGridCanvasLayer(GhostZEMCanvas& canvas, std::string name,
                         vtkSmartPointer<GridSource> source);
  std::string_view classname() const override { return "ContourGridCanvasLayer"; }

  /// Gives the source the values, which every layer that draws it then shows.
  void set_pointData(vtkSmartPointer<vtkDoubleArray> values);
  /// n contour values from min to max, both included.
  void set_nContours(int n, double min, double max);
  /// Colours the values from min to max, and tells the colour bar if it is this layer's.
  void set_lookupTable(vtkSmartPointer<vtkLookupTable> table, double min, double max);
  vtkScalarsToColors* get_lookupTable() override;
  /// The bands, as ASCII VTK XML polydata. Throws ErrUserError if it cannot write the file.
  void writeVTK(const std::string& filename) override;

  void setCoincidentTopologyParams(double factor, double units) override;
  CRectangularPrism visibleBoundingBox(vtkRenderer& renderer) const override;

private:
  vtkSmartPointer<vtkActor> actor_;
  vtkSmartPointer<vtkPolyDataMapper> mapper_;
  vtkSmartPointer<vtkGeometryFilter> surface_;
  vtkSmartPointer<vtkBandedPolyDataContourFilter> bands_;
};

}  // namespace zem
