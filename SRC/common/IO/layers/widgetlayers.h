// Handles that the user moves with the mouse: a plane with its normal, and a box. Neither clips.
#pragma once

#include <optional>

#include "common/IO/layers/canvaslayer.h"
#include "common/values/ccolor.h"
#include "common/values/direction.h"

class vtkArrowSource;
class vtkCubeSource;
class vtkDataSetMapper;
class vtkPoints;
class vtkPolyDataMapper;
class vtkTransform;
class vtkUnstructuredGrid;

namespace zem {

/// A thin square plate, 1 by 1, just on one side of a plane, and an arrow along the plane's normal,
/// or against it if the widget is reversed. Before it is moved the plane is x = 0.
///
/// A plate point p is drawn at T R S p and an arrow point q at T R S A q: S scales, R turns the
/// normal from the x axis, T translates, and A is the arrow's own scale.
class PlaneAndArrowLayer : public ZEMCanvasLayer {
public:
  PlaneAndArrowLayer(GhostZEMCanvas& canvas, std::string name, bool reverse);
  std::string_view classname() const override { return "PlaneAndArrowLayer"; }

  /// All but A become the identity, and the arrow is half a unit long.
  void resetTransforms();
  void set_center(const Coord3D& center);
  void translate(const Coord3D& displacement);
  void set_normal(const CDirection& direction);
  /// Turns R further, by minus `angle` degrees about the axis, after the rotation that it has.
  void rotate(const Coord3D& axis, double angle);
  /// Moves the plane along its normal.
  void offset(double distance);
  /// Scales further, before the scale that it has.
  void scale(double factor);
  void set_scale(double factor);
  void set_arrowLength(double length);
  void set_arrowShaftRadius(double radius);
  void set_arrowTipRadius(double radius);
  void set_planeColor(const CColor& color);
  void set_arrowColor(const CColor& color);
  /// The arrow is half as opaque as the plate.
  void set_planeOpacity(double opacity);

  Coord3D get_center() const;
  Coord3D get_normal_Coord3D() const;
  CUnitVectorDirection get_normal() const;
  /// Of the plane n.x = offset.
  double get_offset() const;
  vtkSmartPointer<vtkActor> get_planeActor() const { return plateActor_; }
  vtkSmartPointer<vtkActor> get_arrowActor() const { return arrowActor_; }

  void setModified() override;
  /// The plate and then the arrow.
  std::vector<vtkActor*> get_pickable_actors() override { return {plateActor_, arrowActor_}; }
  void setCoincidentTopologyParams(double factor, double units) override;

private:
  vtkSmartPointer<vtkCubeSource> plate_;
  vtkSmartPointer<vtkArrowSource> arrow_;
  vtkSmartPointer<vtkTransform> scale_, arrowScale_, rotation_, translation_, plateTransform_,
      arrowTransform_;
  vtkSmartPointer<vtkPolyDataMapper> plateMapper_, arrowMapper_;
  vtkSmartPointer<vtkActor> plateActor_, arrowActor_;
  int sign_;
};

/// An axis-aligned box of 8 corners, 8 vertex cells, 12 edges and 6 faces, whose faces are picked
/// and pushed along their outward normals. Corner c has the upper x if bit 0 of c is set, the upper
/// y for bit 1 and the upper z for bit 2; cells 20 to 25 are the faces. All corners are at the
/// origin until it is given a box.
class BoxWidgetLayer : public ZEMCanvasLayer {
public:
  BoxWidgetLayer(GhostZEMCanvas& canvas, std::string name);
  std::string_view classname() const override { return "BoxWidgetLayer"; }

  void set_box(const CRectangularPrism& box);
  /// The box from the origin to that corner.
  void set_box(const Coord3D& size);
  /// From corner 0 to corner 7, which the faces' moves may have turned inside out.
  CRectangularPrism get_box() const;
  /// Moves corner 0 there, and the others with it.
  void set_position(const Coord3D& position);
  /// Nothing unless the cell is a face. A cell id beyond the 26 throws ErrBadIndex.
  std::optional<Coord3D> get_cellCenter(long long cell) const;
  /// Nothing, too, for a face of no area.
  std::optional<Coord3D> get_cellNormal_Coord3D(long long cell) const;
  /// Moves the face along its normal, and stretches the four faces around it.
  void offset_cell(long long cell, double distance);
  /// Does nothing: put a box back with set_box.
  void reset() {}

  void set_faceColor(const CColor& color);
  void set_lineColor(const CColor& color);
  void set_lineWidth(float width);
  void set_pointSize(float size);
  void set_opacity(double opacity);

  void setModified() override;
  vtkProp3D* get_pickable_prop3d() override;
  vtkDataSet* get_pickable_dataset() override;
  void setCoincidentTopologyParams(double factor, double units) override;

private:
  Coord3D corner(vtkIdType id) const;
  /// The corners of a face; empty for any other cell.
  std::vector<vtkIdType> faceCorners(long long cell) const;

  vtkSmartPointer<vtkUnstructuredGrid> grid_;
  vtkSmartPointer<vtkPoints> points_;
  vtkSmartPointer<vtkDataSetMapper> mapper_;
  vtkSmartPointer<vtkActor> actor_;
};

}  // namespace zem
