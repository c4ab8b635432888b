/*
 * Binds the canvas: its window, annotations, camera and picks. The module makes one SceneClass,
 * and four functions add their methods to it in turn, so every method runs under the canvas's
 * scene lock. Those bound with defReading hold it through a ReadingKey, for they only read the
 * scene; the rest use a KeyHolder. The cell picks share one search and differ in the part of the
 * hit that they return.
 */
#include "common/IO/ghostzemcanvas.h"

#include <vtkActorCollection.h>
#include <vtkCell.h>
#include <vtkIdList.h>
#include <vtkRenderer.h>

#include "SWIG3D/common/IO/scenebindings.h"
#include "SWIG3D/common/IO/vtkhandle.h"
#include "common/IO/imageformat.h"
#include "common/IO/layers/canvaslayer.h"

namespace zem {
namespace {

using Canvas = GhostZEMCanvas;
using CoordPtr = Shadow<"radare.SWIG.common.coord">;

using Layers = ListArgument<"Expected a list of canvas layers.", ShadowObject>;

/// The cell pick that gives Python the `part` of what was hit.
auto cellPick(auto part) {
  // The parameters are spelled out, not `auto`, because SceneClass reads the signature off the
  // callable's type. `part` is captured by copy, as the binding outlives this function. The result
  // is returned by value too, since the pick it comes from is gone when the call ends.
  return [part](Canvas& canvas, const Coord3D& point, const View& view, ZEMCanvasLayer& layer) {
    return part(canvas.findClickedCell_(point, view, layer));
  };
}

// Tries several layers in one call. The span only borrows the list converted from Python, so it is
// good for this call and must not be kept.
std::pair<Coord3D, int> findClickedCellCenterMulti(Canvas& canvas, const Coord3D& point,
                                                   const View& view,
                                                   std::span<ZEMCanvasLayer* const> layers) {
  const auto [hit, index] = canvas.findClickedCellMulti_(point, view, layers);
  return {hit.center(), index};
}

void bindWindow(SceneClass<Canvas>& type) {
  // Drawing, saving and reading the size or view take the shared kind of binding, defReading. A
  // method that changes the canvas has to stay with `def`, or it would run under a key meant for
  // readers.
  type.defReading("render", &Canvas::render)
      .defReading("save_canvas", &Canvas::save_canvas, takes<2, FileName>)
      .defReading("get_size", &Canvas::get_size)
      .def("set_size", &Canvas::set_size)
      .def("set_bgColor", &Canvas::set_bgColor)
      .def("setAntiAlias", &Canvas::setAntiAlias)
      .def("setFixCanvasScaleBug", &Canvas::setFixCanvasScaleBug)
      .def("get_renderer", &Canvas::get_renderer)
      .def("dumpProps", &Canvas::dumpProps)
      .defReading("get_view", &Canvas::get_view)
      .def("set_view", &Canvas::set_view);
}

void bindAnnotations(SceneClass<Canvas>& type) {
  // All of these change what the canvas shows, so none is bound with defReading.
  type.def("toggleAxes", &Canvas::toggleAxes)
      .def("setAxisOffset", &Canvas::setAxisOffset)
      .def("setAxisLength", &Canvas::setAxisLength)
      .def("showAxisLabels", &Canvas::showAxisLabels)
      .def("setAxisLabelColor", &Canvas::setAxisLabelColor)
      .def("setAxisLabelFontSize", &Canvas::setAxisLabelFontSize)
      .def("noContourMap", &Canvas::noContourMap)
      .def("showContourMap", &Canvas::showContourMap)
      .def("setContourMapTextColor", &Canvas::setContourMapTextColor)
      .def("setContourMapBGColor", &Canvas::setContourMapBGColor)
      .def("setContourMapPosition", &Canvas::setContourMapPosition)
      .def("setContourMapSize", &Canvas::setContourMapSize);
}

void bindCamera(SceneClass<Canvas>& type) {
  // Some camera vectors cross in two forms. get_camera_position and get_camera_position_v2 call
  // the same C++ method, but the first gives Python a list of numbers and the second a pointer
  // string; the direction of projection has a `_v2` as well, which uses the default conversion.
  type.def("track", &Canvas::track)
      .def("dolly", &Canvas::dolly)
      .def("zoom", &Canvas::zoom)
      .def("roll", &Canvas::roll)
      .def("pitch", &Canvas::pitch)
      .def("yaw", &Canvas::yaw)
      .def("azimuth", &Canvas::azimuth)
      .def("elevation", &Canvas::elevation)
      .def("orthogonalize_view_up", &Canvas::orthogonalize_view_up)
      .def("recalculate_clipping", &Canvas::recalculate_clipping)
      .def("reset", &Canvas::reset)
      .def("recenter", &Canvas::recenter)
      .def("dolly_fill", &Canvas::dolly_fill)
      .def("zoom_fill", &Canvas::zoom_fill)
      .def("set_margin", &Canvas::set_margin)
      .def("setTumbleCenter", &Canvas::setTumbleCenter)
      .def("setTumbleAroundFocalPoint", &Canvas::setTumbleAroundFocalPoint)
      .def("set_camera_position", &Canvas::set_camera_position)
      .def("set_camera_focal_point", &Canvas::set_camera_focal_point)
      .def("get_camera_distance", &Canvas::get_camera_distance)
      .def("get_camera_view_angle", &Canvas::get_camera_view_angle)
      .def("get_camera_position", &Canvas::get_camera_position, returns<ListOf<>>)
      .def("get_camera_focal_point", &Canvas::get_camera_focal_point, returns<ListOf<>>)
      .def("get_camera_view_up", &Canvas::get_camera_view_up, returns<ListOf<>>)
      .def("get_camera_direction_of_projection", &Canvas::get_camera_direction_of_projection, returns<ListOf<>>)
      .def("get_camera_position_v2", &Canvas::get_camera_position, returns<PointerString>)
      .def("get_camera_direction_of_projection_v2", &Canvas::get_camera_direction_of_projection);
}

void bindPicks(SceneClass<Canvas>& type) {
  // Each call to one of the cellPick methods searches afresh. A script that needs both the cell's
  // id and the position gets them from a single findClickedCellID, as a list of two. For
  // findClickedCellCenterMulti, the layers are argument 4, since the canvas counts as argument 1.
  type.def("display2Physical", &Canvas::display2Physical)
      .def("findRayThroughPoint", &Canvas::findRayThroughPoint)
      .def("findClickedActor", &Canvas::findClickedActor)
      .def("findClickedActors", &Canvas::findClickedActors)
      .def("findClickedFace", &Canvas::findClickedFace)
      .def("findClickedSegment", &Canvas::findClickedSegment)
      .def("findClickedPoint", &Canvas::findClickedPoint, returns<PointerString>)
      .def("findClickedPositionOnActor", &Canvas::findClickedPositionOnActor, returns<PointerString>)
      .def("findClickedCell", cellPick([](const CellPick& hit) { return hit.cell; }))
      .def("findClickedCellID", cellPick([](const CellPick& hit) { return std::pair(hit.cellId, hit.position); }), returns<List<Usual, CoordPtr>>)
      .def("findClickedPosition", cellPick([](const CellPick& hit) { return hit.position; }), returns<PointerString>)
      .def("findClickedCellCenter", cellPick([](const CellPick& hit) { return hit.center(); }), returns<PointerString>)
      .def("findClickedCellCenterMulti", findClickedCellCenterMulti, takes<4, Layers>, returns<Tuple<CoordPtr, Usual>>);
}

}  // namespace

ZEM_MODULE(ghostzemcanvas_mod, m) {
  // Declared with `type` directly, because handleType would add a delete function.
  m.type<VtkHandle>(VtkHandle::name<vtkRenderer>());  // has no functions, not even to free it
  // `init<>` is called on the Class, before SceneClass wraps it. SceneClass's own `init` demands a
  // canvas as its first parameter, to lock its scene, and a canvas being made has none to give.
  SceneClass<Canvas> type(m.type<Canvas>().freedByShadow().init<>());
  bindWindow(type);
  bindAnnotations(type);
  bindCamera(type);
  bindPicks(type);
}

}  // namespace zem
