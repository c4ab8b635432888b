// Cell layers with a marker at the centre of each cell: a cone along a direction, or a sphere.
#pragma once

#include "common/IO/layers/celllayers.h"

class vtkCellCenters;
class vtkConeSource;
class vtkDoubleArray;
class vtkGlyph3D;
class vtkSphereSource;

namespace zem {

/// The cells, as its base draws them, and a second actor: grid -> cell centres -> a glyph at each
/// -> clippable stage. Each cell has a direction, which the centres carry to the glyphs.
class GlyphedLayer : public SimpleCellLayer {
public:
  void newGrid(vtkPoints& points, int ncells) override;
  /// Its direction is zero.
  void addCell(VTKCellType type, vtkIdList& pointIds) override;
  void addDirectedCell(VTKCellType type, vtkIdList& pointIds, const Coord3D& direction);
  void clear() override;
  void setModified() override;
  /// Redraws the glyphs at the centres of the cells, along their directions, at the next render.
  void recomputeDirections();

  void set_glyphColor(const CColor& color);

protected:
  GlyphedLayer(GhostZEMCanvas& canvas, std::string name);
  vtkGlyph3D& glyphs() const;

private:
  /// An array of the grid's cells, one direction for each, in cell order.
  void attachDirections();

  vtkSmartPointer<vtkDoubleArray> directions_;
  vtkSmartPointer<vtkCellCenters> centres_;
  vtkSmartPointer<vtkGlyph3D> glyphs_;
  vtkSmartPointer<vtkDataSetMapper> glyphMapper_;
  vtkSmartPointer<vtkActor> glyphActor_;
};

/// Cones that point along the cells' directions; a cell without a direction gets an unturned cone.
class ConeGlyphLayer : public GlyphedLayer {
public:
  /// The height is `size` and the radius half of it.
  void set_coneGeometry(double size, int resolution);

protected:
  ConeGlyphLayer(GhostZEMCanvas& canvas, std::string name);

private:
  vtkSmartPointer<vtkConeSource> cone_;
};

/// Filled cells, as of oriented faces.
class FaceGlyphLayer : public ConeGlyphLayer {
public:
  FaceGlyphLayer(GhostZEMCanvas& canvas, std::string name)
      : ConeGlyphLayer(canvas, std::move(name)) {}
  std::string_view classname() const override { return "FaceGlyphLayer"; }
};

/// Wireframe cells, as of oriented edges.
class EdgeGlyphLayer : public ConeGlyphLayer {
public:
  EdgeGlyphLayer(GhostZEMCanvas& canvas, std::string name);
  std::string_view classname() const override { return "EdgeGlyphLayer"; }

  void set_lineWidth(double width);
};

/// Spheres, whose directions do not matter.
class PointGlyphLayer : public GlyphedLayer {
public:
  PointGlyphLayer(GhostZEMCanvas& canvas, std::string name);
  std::string_view classname() const override { return "PointGlyphLayer"; }

  /// The diameter is `size`. There are `resolution` meridians, and half as many parallels but at
  /// least three.
  void set_sphereGeometry(double size, int resolution);
  void doneAddingCells() { recomputeDirections(); }

private:
  vtkSmartPointer<vtkSphereSource> sphere_;
};

}  // namespace zem
