/*
 * Draws two adjustable shapes, a plate with an arrow along its normal and a box with its edges,
 * whose placement can be read back. The plate and arrow keep their state in separate scale,
 * rotation and translation transforms, chained once in the constructor, so that later setters
 * change only the links. The box keeps its state in eight shared points, from which its cells,
 * centres and normals follow. Its cell ids are fixed by the order of insertion, and the methods
 * that take a cell rely on that order.
 */
#include "common/IO/layers/widgetlayers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include <vtkActor.h>
#include <vtkArrowSource.h>
#include <vtkCubeSource.h>
#include <vtkDataSetMapper.h>
#include <vtkPoints.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>
#include <vtkUnstructuredGrid.h>

#include "common/IO/vtkutils.h"

namespace zem {
namespace {

template <class T>
vtkSmartPointer<T> make() {
  return vtkSmartPointer<T>::New();
}

/// The source, through the transform, drawn by the actor.
void drawTransformed(vtkPolyDataAlgorithm& source, vtkTransform& transform,
                     vtkPolyDataMapper& mapper, vtkActor& actor) {
  vtkNew<vtkTransformPolyDataFilter> filter;
  filter->SetInputConnection(source.GetOutputPort());
  filter->SetTransform(&transform);
  // The mapper's input connection holds a reference to the filter, which is why a local one is
  // enough.
  mapper.SetInputConnection(filter->GetOutputPort());
  actor.SetMapper(&mapper);
}

void setUniformScale(vtkTransform& transform, double factor) {
  // Starts from the identity, so the factor replaces any earlier scale instead of multiplying it.
  transform.Identity();
  transform.Scale(factor, factor, factor);
}

void setColor(vtkActor& actor, const CColor& color) {
  actor.GetProperty()->SetColor(color.getRed(), color.getGreen(), color.getBlue());
}

// The cells of the box, in id order, after its eight vertices. The faces' corners go
// counter-clockwise seen from outside.
// clang-format off
constexpr std::array<std::array<vtkIdType, 2>, 12> boxEdges{{
    {0, 1}, {0, 2}, {0, 4}, {1, 3}, {1, 5}, {2, 3}, {2, 6}, {3, 7}, {4, 5}, {4, 6}, {5, 7}, {6, 7},
}};
// clang-format on
constexpr std::array<std::array<vtkIdType, 4>, 6> boxFaces{{
    {0, 1, 5, 4},  // lower y
    {0, 4, 6, 2},  // lower x
    {0, 2, 3, 1},  // lower z
    {1, 3, 7, 5},  // upper x
    {2, 6, 7, 3},  // upper y
    {4, 5, 7, 6},  // upper z
}};
// Ids 0 to 7 are vertices, 8 to 19 edges and 20 to 25 faces, 26 cells in all. Cell 22, for
// example, is boxFaces[2], the lower z face.
constexpr vtkIdType firstFace = 8 + boxEdges.size();
constexpr vtkIdType nBoxCells = firstFace + boxFaces.size();

}  // namespace

PlaneAndArrowLayer::PlaneAndArrowLayer(GhostZEMCanvas& canvas, std::string name, bool reverse)
    : ZEMCanvasLayer(canvas, std::move(name)),
      plate_(make<vtkCubeSource>()),
      arrow_(make<vtkArrowSource>()),
      scale_(make<vtkTransform>()),
      arrowScale_(make<vtkTransform>()),
      rotation_(make<vtkTransform>()),
      translation_(make<vtkTransform>()),
      plateTransform_(make<vtkTransform>()),
      arrowTransform_(make<vtkTransform>()),
      plateMapper_(make<vtkPolyDataMapper>()),
      arrowMapper_(make<vtkPolyDataMapper>()),
      plateActor_(make<vtkActor>()),
      arrowActor_(make<vtkActor>()),
      sign_(reverse ? -1 : 1) {
  // With sign_ at 1 the unscaled plate lies between 0.0005 and 0.0015 in x, just off the plane
  // through the origin.
  plate_->SetCenter(sign_ * 0.001, 0, 0);
  plate_->SetXLength(0.001);
  plate_->SetYLength(1);
  plate_->SetZLength(1);
  arrow_->SetTipResolution(12);
  arrow_->SetShaftResolution(12);
  resetTransforms();
  // Concatenations follow the later changes of what they concatenate.
  plateTransform_->Concatenate(translation_);
  // Each transform is multiplied on the right, so points meet them in reverse order: scaled, then
  // rotated, then translated. In another order the rotation would swing the plate about the
  // origin, or the scale would stretch its displacement.
  plateTransform_->Concatenate(rotation_);
  plateTransform_->Concatenate(scale_);
  arrowTransform_->Concatenate(plateTransform_);
  // The arrow's own scale acts before everything the plate goes through, so the arrow follows the
  // plate's moves, turns and scale.
  arrowTransform_->Concatenate(arrowScale_);
  drawTransformed(*plate_, *plateTransform_, *plateMapper_, *plateActor_);
  drawTransformed(*arrow_, *arrowTransform_, *arrowMapper_, *arrowActor_);
  plateActor_->GetProperty()->BackfaceCullingOn();
  addProp(*plateActor_);
  addProp(*arrowActor_);
}

void PlaneAndArrowLayer::resetTransforms() {
  scale_->Identity();
  rotation_->Identity();
  translation_->Identity();
  setUniformScale(*arrowScale_, sign_ * 0.5);
}

void PlaneAndArrowLayer::set_center(const Coord3D& center) {
  translation_->Identity();
  translate(center);
}

void PlaneAndArrowLayer::translate(const Coord3D& displacement) {
  // Adds to the present position. Translation is the outermost link, so the displacement is along
  // the layer's fixed axes, not the plate's turned ones.
  translation_->Translate(displacement.data());
  setModified();
}

void PlaneAndArrowLayer::set_normal(const CDirection& direction) {
  const Coord3D u = direction.coord();
  // The angle between x and the direction, in degrees as VTK wants it. The clamp matters because
  // rounding can push the component slightly past 1, for which acos gives NaN.
  const double angle = std::acos(std::clamp(u[0], -1.0, 1.0)) * 180 / std::numbers::pi;
  // x cross u, or any axis normal to x when u is parallel to it.
  Coord3D axis(0, -u[2], u[1]);
  // A zero axis defines no rotation. For (-1, 0, 0) the angle is 180 and the turn is made about y;
  // for (1, 0, 0) the angle is 0 and the axis is immaterial. For (0, 1, 0) no fallback is needed:
  // 90 degrees about z takes x to y.
  if (norm(axis) == 0) axis = Coord3D(0, 1, 0);
  rotation_->Identity();
  rotation_->RotateWXYZ(angle, axis.data());
  setModified();
}

void PlaneAndArrowLayer::rotate(const Coord3D& axis, double angle) {
  // Post-multiplying applies the new turn after those already made, so the axis is a fixed one and
  // not carried round with the plate. The default mode is restored afterwards for later calls on
  // this transform.
  rotation_->PostMultiply();
  // The angle is negated, so 90 about z takes a normal along x to -y.
  rotation_->RotateWXYZ(-angle, axis.data());
  rotation_->PreMultiply();
}

// Measured along the present normal; a negative distance moves the plate back.
void PlaneAndArrowLayer::offset(double distance) { translate(distance * get_normal_Coord3D()); }

void PlaneAndArrowLayer::scale(double factor) {
  // Multiplies the present scale, unlike set_scale: two calls with 2 enlarge the plate fourfold.
  scale_->Scale(factor, factor, factor);
  setModified();
}

void PlaneAndArrowLayer::set_scale(double factor) {
  setUniformScale(*scale_, factor * sign_);
  setModified();
}

void PlaneAndArrowLayer::set_arrowLength(double length) {
  // The arrow source is one unit long, so the factor is its length before scale_, which enlarges
  // the arrow together with the plate.
  setUniformScale(*arrowScale_, length * sign_);
}

void PlaneAndArrowLayer::set_arrowShaftRadius(double radius) { arrow_->SetShaftRadius(radius); }

void PlaneAndArrowLayer::set_arrowTipRadius(double radius) { arrow_->SetTipRadius(radius); }

void PlaneAndArrowLayer::set_planeColor(const CColor& color) { setColor(*plateActor_, color); }

void PlaneAndArrowLayer::set_arrowColor(const CColor& color) { setColor(*arrowActor_, color); }

void PlaneAndArrowLayer::set_planeOpacity(double opacity) {
  plateActor_->GetProperty()->SetOpacity(opacity);
  // The arrow is half as opaque as the plate: 0.8 gives it 0.4.
  arrowActor_->GetProperty()->SetOpacity(opacity * 0.5);
}

Coord3D PlaneAndArrowLayer::get_center() const { return toCoord(translation_->GetPosition()); }

Coord3D PlaneAndArrowLayer::get_normal_Coord3D() const {
  // Only the rotation is applied to the x axis, so the result has unit length whatever the scale.
  return toCoord(rotation_->TransformDoublePoint(1, 0, 0));
}

CUnitVectorDirection PlaneAndArrowLayer::get_normal() const {
  const Coord3D n = get_normal_Coord3D();
  return {n[0], n[1], n[2]};
}

// The signed distance of the plane from the origin along its normal. A centre of (1, 2, 3) with
// normal (0, 0, 1) gives 3.
double PlaneAndArrowLayer::get_offset() const { return dot(get_center(), get_normal_Coord3D()); }

void PlaneAndArrowLayer::setModified() {
  plate_->Modified();
  arrow_->Modified();
}

void PlaneAndArrowLayer::setCoincidentTopologyParams(double factor, double units) {
  plateMapper_->SetRelativeCoincidentTopologyPolygonOffsetParameters(factor, units);
  arrowMapper_->SetRelativeCoincidentTopologyPolygonOffsetParameters(factor, units);
}

BoxWidgetLayer::BoxWidgetLayer(GhostZEMCanvas& canvas, std::string name)
    : ZEMCanvasLayer(canvas, std::move(name)),
      grid_(make<vtkUnstructuredGrid>()),
      points_(make<vtkPoints>()),
      mapper_(make<vtkDataSetMapper>()),
      actor_(make<vtkActor>()) {
  // Points are single precision by default, which would round the corners that get_box and corner
  // read back.
  points_->SetDataTypeToDouble();
  points_->SetNumberOfPoints(8);
  // Until set_box is called all corners coincide, so the box has no extent and its faces have no
  // normals.
  for (vtkIdType c = 0; c < 8; ++c) points_->SetPoint(c, 0, 0, 0);
  grid_->Allocate(nBoxCells);
  grid_->SetPoints(points_);
  // Vertices, edges, then faces: this order gives the cells the ids that faceCorners decodes.
  for (vtkIdType c = 0; c < 8; ++c) grid_->InsertNextCell(VTK_VERTEX, 1, &c);
  for (const auto& edge : boxEdges) grid_->InsertNextCell(VTK_LINE, 2, edge.data());
  for (const auto& face : boxFaces) grid_->InsertNextCell(VTK_QUAD, 4, face.data());
  mapper_->SetInputData(grid_);
  actor_->SetMapper(mapper_);
  actor_->GetProperty()->EdgeVisibilityOn();
  addProp(*actor_);
}

// Returned as a value, since the pointer that GetPoint gives may be overwritten by the next call.
Coord3D BoxWidgetLayer::corner(vtkIdType id) const { return toCoord(points_->GetPoint(id)); }

void BoxWidgetLayer::set_box(const CRectangularPrism& box) {
  const Coord3D ends[] = {box.lowerleftback(), box.upperrightfront()};
  for (vtkIdType c = 0; c < 8; ++c) {
    // The bits of a corner's id choose its ends: bit 0 for x, bit 1 for y, bit 2 for z. Corner 5,
    // binary 101, is at upper x, lower y and upper z. The edge and face tables depend on this
    // numbering.
    points_->SetPoint(c, ends[c & 1][0], ends[c >> 1 & 1][1], ends[c >> 2][2]);
  }
  setModified();
}

void BoxWidgetLayer::set_box(const Coord3D& size) { set_box(CRectangularPrism({}, size)); }

// Corners 0 and 7 differ in all three bits, so they are diagonally opposite and determine the box.
CRectangularPrism BoxWidgetLayer::get_box() const { return {corner(0), corner(7)}; }

void BoxWidgetLayer::set_position(const Coord3D& position) {
  // Computed before the loop, whose first pass moves corner 0.
  const Coord3D shift = position - corner(0);
  for (vtkIdType c = 0; c < 8; ++c) points_->SetPoint(c, (corner(c) + shift).data());
  setModified();
}

std::vector<vtkIdType> BoxWidgetLayer::faceCorners(long long cell) const {
  checkedIndex(cell, nBoxCells);
  // Vertices and edges give an empty list, which the callers take to mean that the cell is not a
  // face.
  if (cell < firstFace) return {};
  const auto& face = boxFaces[cell - firstFace];
  return {face.begin(), face.end()};
}

std::optional<Coord3D> BoxWidgetLayer::get_cellCenter(long long cell) const {
  const std::vector<vtkIdType> corners = faceCorners(cell);
  if (corners.empty()) return {};
  Coord3D sum;
  for (const vtkIdType c : corners) sum += corner(c);
  return sum / 4;
}

std::optional<Coord3D> BoxWidgetLayer::get_cellNormal_Coord3D(long long cell) const {
  const std::vector<vtkIdType> corners = faceCorners(cell);
  if (corners.empty()) return {};
  const Coord3D p0 = corner(corners[0]), p1 = corner(corners[1]), p2 = corner(corners[2]);
  // The corners run counter-clockwise seen from outside, so the product points outwards. For cell
  // 23, the upper x face, the sides run along y and then z, and y cross z is x.
  const Coord3D normal = cross(p1 - p0, p2 - p1);
  // A face with a side of zero length has no direction, and dividing by its norm would give NaN.
  if (norm(normal) == 0) return {};
  return normal / norm(normal);
}

void BoxWidgetLayer::offset_cell(long long cell, double distance) {
  // Taken once, before any corner moves. Vertices, edges and collapsed faces have no normal and
  // are left alone.
  const std::optional<Coord3D> normal = get_cellNormal_Coord3D(cell);
  if (!normal) return;
  for (const vtkIdType c : faceCorners(cell)) {
    // Neighbouring faces share these points, so they stretch and the box stays closed. For a box
    // from 0 to 2 in x, moving cell 23 by 0.5 puts its upper x at 2.5.
    points_->SetPoint(c, (corner(c) + distance * *normal).data());
  }
  setModified();
}

void BoxWidgetLayer::set_faceColor(const CColor& color) { setColor(*actor_, color); }

void BoxWidgetLayer::set_lineColor(const CColor& color) {
  actor_->GetProperty()->SetEdgeColor(color.getRed(), color.getGreen(), color.getBlue());
}

void BoxWidgetLayer::set_lineWidth(float width) { actor_->GetProperty()->SetLineWidth(width); }

void BoxWidgetLayer::set_pointSize(float size) { actor_->GetProperty()->SetPointSize(size); }

void BoxWidgetLayer::set_opacity(double opacity) { actor_->GetProperty()->SetOpacity(opacity); }

// SetPoint does not mark the points modified.
void BoxWidgetLayer::setModified() {
  points_->Modified();
  grid_->Modified();
}

vtkProp3D* BoxWidgetLayer::get_pickable_prop3d() { return actor_; }

// The very grid that is drawn, so a picked cell id can go straight to the methods that take a
// cell.
vtkDataSet* BoxWidgetLayer::get_pickable_dataset() { return grid_; }

void BoxWidgetLayer::setCoincidentTopologyParams(double factor, double units) {
  mapper_->SetRelativeCoincidentTopologyPolygonOffsetParameters(factor, units);
}

}  // namespace zem
