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

namespace zem {

/// Each layer keeps its own reference to its source, and clips where its stages are. Its first
/// actor draws through its mapper, whose points are those measured, and which is offset in depth.
class GridCanvasLayer : public ZEMCanvasLayer {
public:
  /// Marks the source modified, so that every layer that draws it asks it again.
  void setModified() final;
  void setCoincidentTopologyParams(double factor, double units) final;
  CRectangularPrism visibleBoundingBox(vtkRenderer& renderer) const final;

protected:
  enum class Drawn { lines, surfaces };
  GridCanvasLayer(GhostZEMCanvas& canvas, std::string name, vtkSmartPointer<GridSource> source,
                  vtkSmartPointer<vtkMapper> mapper, Drawn drawn);

  GridSource& source() const { return *source_; }
  /// The source's grid, up to date.
  vtkDataSet* grid() const;
  vtkActor& actor() const;
  vtkMapper& mapper() const;
  /// Colours the values from min to max, and tells the colour bar if it is this layer's.
  void colourBy(vtkLookupTable& table, double min, double max);

private:
  vtkSmartPointer<GridSource> source_;
  vtkSmartPointer<vtkMapper> mapper_;
  vtkSmartPointer<vtkActor> actor_;
  Drawn drawn_;
};

/// Lines in a colour of their own, whatever data the grid carries.
class LineGridCanvasLayer : public GridCanvasLayer {
public:
  void set_color(const CColor& color);
  void set_lineWidth(int width);

protected:
  LineGridCanvasLayer(GhostZEMCanvas& canvas, std::string name, vtkSmartPointer<GridSource> source,
                      vtkSmartPointer<vtkMapper> mapper);
};

/// A wireframe of every edge of the cells, and where the canvas clips, of the cut faces too. Picks
/// hit an all but transparent surface, and report the source's grid.
class WireGridCanvasLayer : public LineGridCanvasLayer {
public:
  WireGridCanvasLayer(GhostZEMCanvas& canvas, std::string name, vtkSmartPointer<GridSource> source);
  std::string_view classname() const override { return "WireGridCanvasLayer"; }

  vtkProp3D* get_pickable_prop3d() override;
  vtkDataSet* get_pickable_dataset() override { return grid(); }

private:
  void start_clipping() override;
  void stop_clipping() override;

  vtkSmartPointer<vtkActor> faceActor_;
  vtkSmartPointer<vtkDataSetMapper> faceMapper_;
  ClippableStage* faceStage_;
  // The clipped cells' edges, while the canvas clips. They share the edges' look.
  vtkSmartPointer<vtkActor> cutEdgeActor_;
  vtkSmartPointer<vtkDataSetMapper> cutEdgeMapper_;
};

/// The cells as lines: a line cell is drawn, and a cell with faces by the outline of its faces.
/// Not pickable.
class SegmentGridCanvasLayer : public LineGridCanvasLayer {
public:
  SegmentGridCanvasLayer(GhostZEMCanvas& canvas, std::string name,
                         vtkSmartPointer<GridSource> source);
  std::string_view classname() const override { return "SegmentGridCanvasLayer"; }
};

/// Surfaces, coloured through a lookup table. Picks report the source's grid.
class FilledGridCanvasLayer : public GridCanvasLayer {
public:
  void set_opacity(double opacity);
  virtual void set_lookupTable(const vtkSmartPointer<vtkLookupTable>& table, double min,
                               double max);
  vtkScalarsToColors* get_lookupTable() override;
  /// The range last given to set_lookupTable; 0 and 1 before.
  double minval() const { return minval_; }
  double maxval() const { return maxval_; }

  vtkProp3D* get_pickable_prop3d() override;
  vtkDataSet* get_pickable_dataset() override { return grid(); }

protected:
  FilledGridCanvasLayer(GhostZEMCanvas& canvas, std::string name,
                        vtkSmartPointer<GridSource> source);

private:
  double minval_ = 0, maxval_ = 1;
};

/// Each cell in the colour of its value.
class SolidFilledGridCanvasLayer : public FilledGridCanvasLayer {
public:
  SolidFilledGridCanvasLayer(GhostZEMCanvas& canvas, std::string name,
                             vtkSmartPointer<GridSource> source);
  std::string_view classname() const override { return "SolidFilledGridCanvasLayer"; }

  /// Gives the source the values, which every layer that draws it then shows.
  void set_CellData(const vtkSmartPointer<vtkDataArray>& values);
};

/// Bands of the values at the points, each in the colour of the contour value at its bottom. Not
/// pickable.
class ContourGridCanvasLayer : public GridCanvasLayer {
public:
  ContourGridCanvasLayer(GhostZEMCanvas& canvas, std::string name,
                         vtkSmartPointer<GridSource> source);
  std::string_view classname() const override { return "ContourGridCanvasLayer"; }

  /// Gives the source the values, which every layer that draws it then shows.
  void set_pointData(const vtkSmartPointer<vtkDoubleArray>& values);
  /// n contour values from min to max, both included.
  void set_nContours(int n, double min, double max);
  void set_lookupTable(const vtkSmartPointer<vtkLookupTable>& table, double min, double max);
  vtkScalarsToColors* get_lookupTable() override;
  /// The bands, as ASCII VTK XML polydata, saved as writeFile saves. Throws as it does.
  void writeVTK(const std::string& filename) override;

private:
  vtkSmartPointer<vtkGeometryFilter> surface_;
  vtkSmartPointer<vtkBandedPolyDataContourFilter> bands_;
};

}  // namespace zem
