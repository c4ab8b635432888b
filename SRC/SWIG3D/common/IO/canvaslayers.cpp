/*
 * Binds the layers that a canvas draws, each through SceneClass, so that every call holds the
 * scene lock of its canvas. Two templates declare a layer type with its ancestors and, for the
 * common constructor, its factory; the bind functions then add the methods, one family of layers
 * at a time. A type that gets no `init` has no constructor in Python and serves as an ancestor of
 * the types that do. Methods bound on an ancestor are not bound again for each descendant, which
 * passes for its ancestor instead.
 */
#include <vtkActor.h>
#include <vtkIdList.h>
#include <vtkPoints.h>
#include <vtkRenderer.h>

#include "SWIG3D/common/IO/scenebindings.h"
#include "SWIG3D/common/IO/vtkhandle.h"
#include "common/IO/ghostzemcanvas.h"
#include "common/IO/layers/celllayers.h"
#include "common/IO/layers/glyphlayers.h"
#include "common/IO/layers/imagelayers.h"
#include "common/IO/layers/widgetlayers.h"
#include "common/voxels/imagebase.h"

namespace zem {
namespace {

/// A kind of ZEMCanvasLayer, with the ancestors in between.
template <class Layer, class... Between>
SceneClass<Layer> layerType(Module& m) {
  // The ancestors run from the nearest to the farthest: EdgeGlyphLayer passes ConeGlyphLayer,
  // GlyphedLayer and SimpleCellLayer, and the two bases are added here. `derives` returns a
  // reference into a temporary, so the function must return by value, which copies the wrapper
  // before the temporary dies.
  return SceneClass(m.type<Layer>()).template derives<Between..., ZEMCanvasLayer, ZEMCanvasLayerBase>();
}

/// The same, made from a canvas and a name.
template <class Layer, class... Between>
SceneClass<Layer> namedLayerType(Module& m) {
  // Python's new layer is made as Layer(canvas, name). SceneClass takes the lock from the canvas
  // argument, as there is no layer yet to ask for it.
  return layerType<Layer, Between...>(m).template init<GhostZEMCanvas&, std::string>();
}

/// Items after the third are ignored.
using DirectionTuple =
    TupleArgument<"Type error in doubleDIMArray typemap. Python tuple required.", Usual, true>;

/// A new point for Python to own, or null.
std::unique_ptr<Coord3D> newPoint(const std::optional<Coord3D>& point) {
  // The copy goes on the heap because the optional need not outlive the call, while Python keeps
  // the point for as long as it likes.
  return point ? std::make_unique<Coord3D>(*point) : nullptr;
}

// Pairs the box with a flag that says whether it means anything. An empty box gives Python [False,
// box], any other gives [True, box], so a script must test the first item before it uses the
// second.
std::pair<bool, CRectangularPrism> visibleBoundingBox(const ZEMCanvasLayerBase& layer, vtkRenderer& renderer) {
  const CRectangularPrism box = layer.visibleBoundingBox(renderer);
  return {!box.empty(), box};
}

// The delete function is declared on ZEMCanvasLayerBase alone. A layer of a derived type is
// therefore deleted through a pointer to the base, under the scene lock, which relies on the
// base's destructor being virtual.
void bindBases(Module& m) {
  SceneClass(m.type<ZEMCanvasLayerBase>())
      .destructor()
      .def("show", &ZEMCanvasLayerBase::show)
      .def("hide", &ZEMCanvasLayerBase::hide)
      .def("showing", &ZEMCanvasLayerBase::showing)
      .def("pickable", &ZEMCanvasLayerBase::pickable)
      .def("setModified", &ZEMCanvasLayerBase::setModified)
      .def("destroy", &ZEMCanvasLayerBase::destroy)
      .def("setCoincidentTopologyParams", &ZEMCanvasLayerBase::setCoincidentTopologyParams)
      .def("writeVTK", &ZEMCanvasLayerBase::writeVTK, takes<2, FileName>)
      .def("visibleBoundingBox", visibleBoundingBox, returns<List<Usual, Shadow<"radare.SWIG.common.geometry">>>);
  // Binds setModified a second time, as a function of this type beside the base's own.
  SceneClass(m.type<ZEMCanvasLayer>())
      .derives<ZEMCanvasLayerBase>()
      .def("installContourMap", &ZEMCanvasLayer::installContourMap)
      .def("setModified", &ZEMCanvasLayer::setModified)
      .def("getEmpty", &ZEMCanvasLayer::getEmpty)
      .def("setEmpty", &ZEMCanvasLayer::setEmpty);
}

void bindCellLayers(Module& m) {
  // The calls that build a grid of cells and color it are bound here once for the whole family;
  // the types below add only what is their own.
  layerType<SimpleCellLayer>(m)
      .def("newGrid", &SimpleCellLayer::newGrid)
      .def("addCell", &SimpleCellLayer::addCell)
      .def("clear", &SimpleCellLayer::clear)
      .def("set_color", &SimpleCellLayer::set_color)
      .def("set_opacity", &SimpleCellLayer::set_opacity);
  // Needs no methods of its own: its pointer passes for a SimpleCellLayer, so newGrid, addCell and
  // the others accept it.
  namedLayerType<SimpleFilledCellLayer, SimpleCellLayer>(m);
  namedLayerType<SimplePointCellLayer, SimpleCellLayer>(m)
      .def("set_pointSize", &SimplePointCellLayer::set_pointSize);
  // Takes a bool between the canvas and the name, so namedLayerType, which forwards a name alone,
  // does not fit.
  layerType<SimpleWireframeCellLayer, SimpleCellLayer>(m)
      .init<GhostZEMCanvas&, bool, std::string>()
      .def("set_lineWidth", &SimpleWireframeCellLayer::set_lineWidth);
  // Made from a canvas and a name, without the bool that its wireframe ancestor asks for.
  namedLayerType<SingleVoxelLayer, SimpleWireframeCellLayer, SimpleCellLayer>(m)
      .def("set_voxel", &SingleVoxelLayer::set_voxel);
  namedLayerType<LineSegmentLayer, SimpleWireframeCellLayer, SimpleCellLayer>(m)
      .def("set_nSegs", &LineSegmentLayer::set_nSegs)
      .def("addSegment", &LineSegmentLayer::addSegment);
}

void bindGlyphLayers(Module& m) {
  // The numbers given to `takes` count the layer itself as argument 1, so the direction, argument
  // 4, is the third value a script passes after the layer.
  layerType<GlyphedLayer, SimpleCellLayer>(m)
      .def("addDirectedCell", &GlyphedLayer::addDirectedCell, takes<4, DirectionTuple>)
      .def("set_glyphColor", &GlyphedLayer::set_glyphColor)
      .def("recomputeDirections", &GlyphedLayer::recomputeDirections);
  // Has no `init`: it is there to share set_coneGeometry between the edge and face layers, which
  // name it as their nearest ancestor.
  layerType<ConeGlyphLayer, GlyphedLayer, SimpleCellLayer>(m)
      .def("set_coneGeometry", &ConeGlyphLayer::set_coneGeometry);
  namedLayerType<EdgeGlyphLayer, ConeGlyphLayer, GlyphedLayer, SimpleCellLayer>(m)
      .def("set_lineWidth", &EdgeGlyphLayer::set_lineWidth);
  namedLayerType<FaceGlyphLayer, ConeGlyphLayer, GlyphedLayer, SimpleCellLayer>(m);
  // Derives from GlyphedLayer without ConeGlyphLayer in between, so set_coneGeometry does not take
  // it; its glyphs have set_sphereGeometry instead.
  namedLayerType<PointGlyphLayer, GlyphedLayer, SimpleCellLayer>(m)
      .def("set_sphereGeometry", &PointGlyphLayer::set_sphereGeometry)
      .def("doneAddingCells", &PointGlyphLayer::doneAddingCells);
}

void bindVoxelLayers(Module& m) {
  // The image's own spacing places it: the two points are not read.
  const auto setImage = [](ImageCanvasLayer& layer, const ImageBase& image, std::optional<Coord3D>,
                           std::optional<Coord3D>) { layer.set_image(image); };
  // The lambda keeps the two points in the Python call, though the layer gets the image alone. In
  // set_filter, argument 2, the filter, may be None because of `nullable<2>`; the set_filter of
  // MonochromeVoxelLayer has no such tag.
  namedLayerType<ImageCanvasLayer>(m)
      .def("set_image", setImage)
      .def("set_filter", &ImageCanvasLayer::set_filter, nullable<2>)
      .def("filterModified", &ImageCanvasLayer::filterModified)
      .def("set_opacity", &ImageCanvasLayer::set_opacity);
  namedLayerType<MonochromeVoxelLayer>(m)
      .def("set_image_layer", &MonochromeVoxelLayer::set_image_layer)
      .def("set_filter", &MonochromeVoxelLayer::set_filter)
      .def("set_color", &MonochromeVoxelLayer::set_color)
      .def("set_opacity", &MonochromeVoxelLayer::set_opacity);
}

void bindBoxWidget(Module& m) {
  using Box = BoxWidgetLayer;
  // The cell getters go through newPoint, so a cell for which the box has no point gives a null
  // pointer, and any other a new Coord3D that belongs to Python. Each call makes another one, even
  // for the same cell.
  namedLayerType<Box>(m)
      .def("set_box", [](Box& box, const CRectangularPrism& corners) { box.set_box(corners); })
      .def("get_box", &Box::get_box, returns<PointerString>)
      .def("set_position", &Box::set_position)
      .def("offset_cell", &Box::offset_cell)
      // Python owns the points that the pointer strings carry, which the analyzer cannot see.
      // NOLINTBEGIN(clang-analyzer-cplusplus.NewDeleteLeaks)
      .def("get_cellCenter", [](const Box& box, long long cell) { return newPoint(box.get_cellCenter(cell)); }, returns<PointerString>)
      .def("get_cellNormal_Coord3D", [](const Box& box, long long cell) { return newPoint(box.get_cellNormal_Coord3D(cell)); }, returns<PointerString>)
      // NOLINTEND(clang-analyzer-cplusplus.NewDeleteLeaks)
      .def("set_faceColor", &Box::set_faceColor)
      .def("set_lineColor", &Box::set_lineColor)
      .def("set_opacity", &Box::set_opacity)
      .def("set_lineWidth", &Box::set_lineWidth)
      .def("set_pointSize", &Box::set_pointSize)
      .def("reset", &Box::reset);
}

void bindPlaneWidget(Module& m) {
  using Plane = PlaneAndArrowLayer;
  // The bool follows the name here, so the `init` is written out. The normal can be had in two
  // forms: get_normal asks for a pointer string, while get_normal_Coord3D leaves the conversion to
  // the default for its return type.
  layerType<Plane>(m)
      .init<GhostZEMCanvas&, std::string, bool>()
      .def("set_center", &Plane::set_center)
      .def("translate", &Plane::translate)
      .def("rotate", &Plane::rotate)
      .def("set_normal", &Plane::set_normal)
      .def("set_scale", &Plane::set_scale)
      .def("scale", &Plane::scale)
      .def("offset", &Plane::offset)
      .def("set_arrowLength", &Plane::set_arrowLength)
      .def("set_arrowTipRadius", &Plane::set_arrowTipRadius)
      .def("set_arrowShaftRadius", &Plane::set_arrowShaftRadius)
      .def("set_planeOpacity", &Plane::set_planeOpacity)
      .def("set_planeColor", &Plane::set_planeColor)
      .def("set_arrowColor", &Plane::set_arrowColor)
      .def("resetTransforms", &Plane::resetTransforms)
      .def("get_offset", &Plane::get_offset)
      .def("get_normal", &Plane::get_normal, returns<PointerString>)
      .def("get_normal_Coord3D", &Plane::get_normal_Coord3D)
      .def("get_center", &Plane::get_center)
      .def("get_planeActor", &Plane::get_planeActor)
      .def("get_arrowActor", &Plane::get_arrowActor);
}

}  // namespace

ZEM_MODULE(canvaslayers_mod, m) {
  // Each ancestor is declared ahead of the types that name it: the bases come first, and
  // bindGlyphLayers follows bindCellLayers, which declares SimpleCellLayer. Keep this order when
  // adding a family.
  bindBases(m);
  bindCellLayers(m);
  bindGlyphLayers(m);
  bindVoxelLayers(m);
  bindBoxWidget(m);
  bindPlaneWidget(m);
}

}  // namespace zem
