// The canvas's picks: what a click hit of a layer.
#include <limits>
#include <tuple>

#include <vtkAbstractCellLocator.h>
#include <vtkActor.h>
#include <vtkAreaPicker.h>
#include <vtkCamera.h>
#include <vtkCell.h>
#include <vtkCellPicker.h>
#include <vtkDataSetMapper.h>
#include <vtkExtractEdges.h>
#include <vtkExtractSelectedFrustum.h>
#include <vtkIdTypeArray.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPointPicker.h>
#include <vtkPropPicker.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkUnstructuredGrid.h>

#include "common/IO/displayconnection.h"
#include "common/IO/ghostzemcanvas.h"
#include "common/IO/layers/celllayers.h"
#include "common/IO/segmentdistance.h"
#include "common/IO/vtkutils.h"
#include "common/runtime/zemcerr.h"

namespace zem {

/// Holds the scene and the view lock, and applies a view until the scope ends. A pick works through
/// the renderer, which a save of the canvas leaves in the window of saves, where another thread's
/// save may be drawing: it comes back to the canvas's own window first.
class GhostZEMCanvas::ViewFrame {
public:
  // If the canvas already has the view, nothing is changed and former_ stays empty, which tells
  // the destructor to leave the camera alone. Otherwise the depths are read before the view is
  // applied, as the steps after it overwrite them.
  ViewFrame(GhostZEMCanvas& canvas, const View& view)
      : canvas_(canvas), scene_(*canvas.sceneLock_), key_(canvas.viewLock_) {
    canvas.leaveWindowOfSaves();
    if (View present = canvas.get_view(); present != view) {
      canvas.camera().GetClippingRange(formerDepths_);
      canvas.restore_view(view, true, true);
      former_ = std::move(present);
      // A view has no near and far planes, and those of another camera may miss the scene.
      canvas.recalculate_clipping();
    }
  }
  ~ViewFrame() {
    if (!former_) return;
    // The view goes back first and the saved depths last, so that they are what remains in force.
    canvas_.restore_view(*former_, true, true);
    canvas_.camera().SetClippingRange(formerDepths_);
  }

private:
  NoCancellation noCancellation_;
  GhostZEMCanvas& canvas_;
  // Members are built in this order and destroyed in reverse: the scene lock is taken before the
  // view lock, and both are still held while the destructor's body puts the camera back.
  KeyHolder scene_, key_;
  std::optional<View> former_;
  // Filled only when former_ is, and read only then.
  double formerDepths_[2];
};

/// Makes some props the only pickable ones, and keeps them in the renderer until the scope ends.
class GhostZEMCanvas::PickableProps {
public:
  template <class Props>
  PickableProps(GhostZEMCanvas& canvas, const Props& props) : renderer_(*canvas.renderer_) {
    // The pickable flags are not put back when the scope ends, so every pick has to set them for
    // itself and cannot count on what an earlier one left.
    canvas.makeAllUnpickable();
    for (vtkProp* prop : props) {
      prop->PickableOn();
      // A prop that was there already is not recorded, so the end of the scope does not take a
      // visible layer out of the scene.
      if (renderer_.HasViewProp(prop)) continue;
      added_.push_back(prop);
      renderer_.AddViewProp(prop);
    }
  }
  ~PickableProps() {
    for (vtkProp* prop : added_) renderer_.RemoveViewProp(prop);
  }

private:
  vtkRenderer& renderer_;
  std::vector<vtkProp*> added_;
};

namespace {

template <class Hit>
Hit hitOrThrow(std::optional<Hit> hit) {
  // The pick helpers report a miss as an empty value, so that a search over several layers or
  // actors can go on; the callers turn the final miss into the exception here.
  if (!hit) throw ErrClickError();
  return *std::move(hit);
}

vtkSmartPointer<vtkCell> copyOf(vtkCell& cell) {
  // A data set may reuse the cell object that it hands out for its next GetCell, so a hit needs
  // its own copy, of the same concrete type.
  auto copy = vtkSmartPointer<vtkCell>::NewInstance(&cell);
  copy->DeepCopy(&cell);
  return copy;
}

/// The id in the layer's data set of a point of its frustum subgrid, or of that grid's edges.
vtkIdType originalPointId(vtkDataSet& part, vtkIdType id) {
  // The array is written by the frustum extraction, and vtkExtractEdges passes it on with the
  // point data.
  return vtkIdTypeArray::SafeDownCast(part.GetPointData()->GetArray("vtkOriginalPointIds"))
      ->GetValue(id);
}

/// Makes cell i of the layer face i of the cell.
void drawFaces(vtkCell& cell, SimpleCellLayer& layer) {
  vtkNew<vtkPoints> points;
  // VTK's points are single precision by default, which would round the corners.
  points->SetDataTypeToDouble();
  layer.newGrid(*points, cell.GetNumberOfFaces());
  for (int i = 0; i < cell.GetNumberOfFaces(); ++i) {
    vtkCell& face = *cell.GetFace(i);
    vtkNew<vtkIdList> ids;
    for (int corner = 0; corner < face.GetNumberOfPoints(); ++corner) {
      // Each face gets its own copies of the corners, so point ids in this layer say nothing about
      // the cell. Only the order of the faces leads back to it.
      ids->InsertNextId(points->InsertNextPoint(face.GetPoints()->GetPoint(corner)));
    }
    layer.addCell(static_cast<VTKCellType>(face.GetCellType()), *ids);
  }
}

/// The line cell nearest to the ray from `origin` along the unit vector; of equals, the foremost.
std::optional<vtkIdType> nearestLine(vtkPolyData& lines, const Coord3D& origin,
                                     const Coord3D& direction) {
  std::optional<vtkIdType> nearest;
  std::pair best(std::numeric_limits<double>::max(), 0.0);
  for (vtkIdType id = 0; id < lines.GetNumberOfCells(); ++id) {
    vtkPoints& ends = *lines.GetCell(id)->GetPoints();
    const Coord3D a = toCoord(ends.GetPoint(0)), b = toCoord(ends.GetPoint(1));
    const auto approach = findSegLineDistance(a, b, origin, direction);
    if (!approach) continue;
    // Pairs compare by distance first and by depth second: at equal distance depth 5 beats depth
    // 8, but a nearer line at depth 8 beats both. The depth is measured from the world's origin
    // and not from the ray's, which shifts all lines alike and keeps their order.
    const std::pair rank(approach->dist2, dot(a + approach->t * (b - a), direction));
    if (rank < best) std::tie(best, nearest) = std::pair(rank, id);
  }
  return nearest;
}

}  // namespace

Coord3D CellPick::center() const {
  Coord3D parametric, world;
  cell->GetParametricCenter(parametric.data());
  // EvaluateLocation writes one weight for each point, so the room must be there though the
  // weights are not used.
  std::vector<double> weights(cell->GetNumberOfPoints());
  // EvaluateLocation takes the part by reference, and this method may not change subId.
  int part = subId;
  cell->EvaluateLocation(part, parametric.data(), world.data(), weights.data());
  return world;
}

Coord3D GhostZEMCanvas::display2Physical(const View& view, double x, double y) {
  const int height = get_size()[1];  // of the window as it is, whatever the view's
  const ViewFrame frame(*this, view);
  // The y given counts down from the top and VTK's counts up from the bottom: in a window 400
  // high, 0 becomes 399 and 399 becomes 0. Depth 0 puts the result on the near plane.
  renderer_->SetDisplayPoint(x, height - y - 1, 0);
  renderer_->DisplayToWorld();
  const double* homogeneous = renderer_->GetWorldPoint();
  // In perspective the fourth coordinate is not 1, and the point is right only after dividing by
  // it.
  return toCoord(homogeneous) / homogeneous[3];
}

// Uses whatever camera is in force, so the picks call it inside their ViewFrame. The y it returns
// counts from the bottom, as the pickers expect, unlike the one that display2Physical takes.
Coord2D GhostZEMCanvas::physical2Display(const Coord3D& point) const {
  camera();  // VTK makes it on demand, but not for a projection
  renderer_->SetWorldPoint(point[0], point[1], point[2], 1);
  renderer_->WorldToDisplay();
  const double* display = renderer_->GetDisplayPoint();
  return {display[0], display[1]};
}

// Gives a unit vector, as nearestLine requires; the point must not be the camera's position, where
// the length is zero.
Coord3D GhostZEMCanvas::findRayThroughPoint(const Coord3D& point) const {
  const Coord3D ray = point - get_camera_position();
  return ray / norm(ray);
}

void GhostZEMCanvas::makeAllUnpickable() const {
  vtkPropCollection& props = *renderer_->GetViewProps();
  props.InitTraversal();
  while (vtkProp* prop = props.GetNextProp()) prop->PickableOff();
}

// Actors.

std::optional<std::pair<vtkActor*, Coord3D>> GhostZEMCanvas::pickActor(
    const Coord2D& pixel, std::span<vtkActor* const> actors) {
  const ICoord3D size = get_size();
  const bool inWindow = 0 <= pixel[0] && pixel[0] < size[0] && 0 <= pixel[1] && pixel[1] < size[1];
  // The upper limits are exclusive: in a window 300 wide, 299 is inside and 300 is a miss. An
  // empty list is a miss too, before anything is drawn.
  if (actors.empty() || !inWindow) return {};
  const Drawing drawing(*this, true);
  const PickableProps pickable(*this, actors);
  vtkNew<vtkPropPicker> picker;
  // A prop can be hit that is no actor, and then GetActor is null and the pick counts as a miss.
  const bool hit = picker->Pick(pixel[0], pixel[1], 0, renderer_) && picker->GetActor();
  checkDisplay(renderWindow_->GetGenericDisplayId());  // a server that went drew nothing to pick
  if (!hit) return {};
  return std::pair(picker->GetActor(), toCoord(picker->GetPickPosition()));
}

vtkSmartPointer<vtkActor> GhostZEMCanvas::findClickedActor(const Coord3D& point, const View& view,
                                                           ZEMCanvasLayer& layer) {
  // The point is projected under the view passed with it, so the pixel is the clicked one even if
  // the camera has moved since.
  const ViewFrame frame(*this, view);
  return hitOrThrow(pickActor(physical2Display(point), layer.get_pickable_actors())).first;
}

Coord3D GhostZEMCanvas::findClickedPositionOnActor(const Coord3D& point, const View& view,
                                                   ZEMCanvasLayer& layer) {
  const ViewFrame frame(*this, view);
  return hitOrThrow(pickActor(physical2Display(point), layer.get_pickable_actors())).second;
}

vtkSmartPointer<vtkActorCollection> GhostZEMCanvas::findClickedActors(const Coord3D& point,
                                                                      const View& view,
                                                                      ZEMCanvasLayer& layer) {
  const ViewFrame frame(*this, view);
  auto hits = vtkSmartPointer<vtkActorCollection>::New();
  for (vtkActor* actor : layer.get_pickable_actors()) {
    // Each actor is picked with itself as the only pickable prop, so one that lies behind another
    // is found as well. The price is a pick for each actor.
    if (pickActor(physical2Display(point), {&actor, 1})) hits->AddItem(actor);
  }
  if (hits->GetNumberOfItems() == 0) throw ErrClickError();
  return hits;
}

// Cells and faces.

std::optional<CellPick> GhostZEMCanvas::pickCell(const Coord2D& pixel, ZEMCanvasLayer& layer) try {
  vtkProp3D* const prop = layer.get_pickable_prop3d();
  // The locator is asked for only if the layer has a prop; a layer lacking either is a miss and
  // not an error.
  vtkAbstractCellLocator* const locator = prop ? layer.get_locator() : nullptr;
  if (!locator) return {};

  const PickableProps pickable(*this, std::array{prop});
  vtkNew<vtkCellPicker> picker;
  picker->AddLocator(locator);
  // The picker can use a locator only for the very data set that is drawn, which may differ from
  // the layer's own. Without a match it tests the cells one by one.
  if (vtkAbstractCellLocator* drawn = layer.get_drawn_locator()) picker->AddLocator(drawn);
  if (!picker->Pick(pixel[0], pixel[1], 0, renderer_)) return {};

  // The picker's own cell id is one of what is drawn, which clipping renumbers.
  CellPick hit{};
  double dist2;
  // Looks up the picked position again in the layer's own data, which sets the position, cell and
  // part of the hit together.
  locator->FindClosestPoint(picker->GetPickPosition(), hit.position.data(), hit.cellId, hit.subId,
                            dist2);
  hit.cell = copyOf(*locator->GetDataSet()->GetCell(hit.cellId));
  return hit;
} catch (...) {
  // A plain miss returns empty above and is not reported here; only exceptions are logged, and
  // they go on to the caller.
  zemcerr << "GhostZEMCanvas::findClickedCell_: caught an error!" << std::endl;
  throw;
}

CellPick GhostZEMCanvas::findClickedCell_(const Coord3D& point, const View& view,
                                          ZEMCanvasLayer& layer) {
  const ViewFrame frame(*this, view);
  return hitOrThrow(pickCell(physical2Display(point), layer));
}

std::pair<CellPick, int> GhostZEMCanvas::findClickedCellMulti_(
    const Coord3D& point, const View& view, std::span<ZEMCanvasLayer* const> layers) {
  const ViewFrame frame(*this, view);
  // Squared distances from the camera order the hits just as the distances would.
  const auto dist2 = [&](const CellPick& hit) { return norm2(hit.position - view.pos); };
  std::optional<std::pair<CellPick, int>> nearest;
  for (int i = 0; i < std::ssize(layers); ++i) {
    const std::optional<CellPick> hit = pickCell(physical2Display(point), *layers[i]);
    // At equal distance the later layer wins: if layers 0 and 2 are hit at the same place, the
    // answer is 2.
    if (hit && (!nearest || dist2(*hit) <= dist2(nearest->first))) nearest.emplace(*hit, i);
  }
  return hitOrThrow(nearest);
}

vtkSmartPointer<vtkIdList> GhostZEMCanvas::findClickedFace(const Coord3D& point, const View& view,
                                                           ZEMCanvasLayer& layer) {
  const ViewFrame frame(*this, view);
  const Coord2D pixel = physical2Display(point);
  const vtkSmartPointer<vtkCell> cell = hitOrThrow(pickCell(pixel, layer)).cell;
  // Flat cells, lines and points have no faces. The click did hit something, so the answer is null
  // and not the exception of a miss.
  if (cell->GetNumberOfFaces() == 0) return nullptr;

  PickableFilledCellLayer faces(*this, "FaceSelector");
  faces.removeAllProps();  // the pick lends its actor to the renderer
  drawFaces(*cell, faces);
  // Face number and cell id agree because drawFaces added the faces in order, so a hit on cell 3
  // is face 3. The ids returned are those of the layer's data set, which the copied cell kept.
  // Since that copy belongs to this call, no later GetCell can overwrite them.
  return cell->GetFace(hitOrThrow(pickCell(pixel, faces)).cellId)->GetPointIds();
}

// Points and segments.

vtkSmartPointer<vtkUnstructuredGrid> GhostZEMCanvas::getFrustumSubgrid(
    const Coord2D& pixel, ZEMCanvasLayer& layer) const {
  vtkDataSet* const data = layer.get_pickable_dataset();
  if (!data || data->GetNumberOfCells() == 0) throw ErrClickError();

  makeAllUnpickable();  // only the picker's frustum is wanted
  vtkNew<vtkAreaPicker> picker;
  // The rectangle is one pixel wide and high, and its frustum runs through the whole scene, so
  // cells hidden behind others are extracted too.
  picker->AreaPick(pixel[0], pixel[1], pixel[0] + 1, pixel[1] + 1, renderer_);
  vtkNew<vtkExtractSelectedFrustum> extractor;
  extractor->SetFrustum(picker->GetFrustum());
  // With topology off the output holds just the cells that the frustum touches, along with the
  // arrays of original ids that originalPointId reads.
  extractor->PreserveTopologyOff();
  extractor->SetInputData(data);
  extractor->Update();
  vtkUnstructuredGrid* const cells = vtkUnstructuredGrid::SafeDownCast(extractor->GetOutput());
  if (!cells || cells->GetNumberOfCells() == 0) throw ErrClickError();
  // The smart pointer returned takes its reference before the extractor goes, which keeps the grid
  // alive.
  return cells;
}

Coord3D GhostZEMCanvas::findClickedPoint(const Coord3D& point, const View& view,
                                         ZEMCanvasLayer& layer) {
  const ViewFrame frame(*this, view);
  const Coord2D pixel = physical2Display(point);
  const vtkSmartPointer<vtkUnstructuredGrid> cells = getFrustumSubgrid(pixel, layer);
  vtkNew<vtkDataSetMapper> mapper;
  mapper->SetInputData(cells);
  vtkNew<vtkActor> actor;
  actor->SetMapper(mapper);

  const PickableProps pickable(*this, std::array{actor.Get()});
  vtkNew<vtkPointPicker> picker;
  // A fraction of the window's diagonal: with a diagonal of 1000 pixels, a point may be 5 pixels
  // from the click.
  picker->SetTolerance(0.005);
  // The ray can meet the actor with no point near enough; the id is then -1, which must not be
  // looked up.
  if (!picker->Pick(pixel[0], pixel[1], 0, renderer_) || picker->GetPointId() < 0) {
    throw ErrClickError();
  }
  // The subgrid's own points are rounded to single precision.
  const vtkIdType id = originalPointId(*cells, picker->GetPointId());
  return toCoord(layer.get_pickable_dataset()->GetPoint(id));
}

vtkSmartPointer<vtkIdList> GhostZEMCanvas::findClickedSegment(const Coord3D& point,
                                                              const View& view,
                                                              ZEMCanvasLayer& layer) {
  const ViewFrame frame(*this, view);
  vtkNew<vtkExtractEdges> extractor;
  // The subgrid holds whole cells, so edges that lie far from the pixel come along, and the
  // nearest to the ray has to be sought among them.
  extractor->SetInputData(getFrustumSubgrid(physical2Display(point), layer));
  extractor->Update();
  vtkPolyData& edges = *extractor->GetOutput();

  // The ray's direction comes from the camera position, so this relies on the frame above. A
  // subgrid of cells without edges gives no line, and that is a miss.
  vtkCell& edge = *edges.GetCell(hitOrThrow(nearestLine(edges, point, findRayThroughPoint(point))));
  auto ends = vtkSmartPointer<vtkIdList>::New();
  // The edge's ids count the points of the extracted edges, so each is translated to the layer's
  // data set before it is returned.
  for (int end : {0, 1}) ends->InsertNextId(originalPointId(edges, edge.GetPointId(end)));
  return ends;
}

}  // namespace zem
