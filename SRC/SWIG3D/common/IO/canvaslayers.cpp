#include <vtkIdList.h>
#include <vtkPoints.h>
#include <vtkRenderer.h>

#include "SWIG3D/common/IO/vtkhandle.h"
#include "common/IO/ghostzemcanvas.h"
#include "common/IO/layers/celllayers.h"

namespace zem {
namespace {

/// A kind of ZEMCanvasLayer, with the ancestors in between.
template <class Layer, class... Between>
Class<Layer> layerType(Module& m) {
  return m.type<Layer>().template derives<Between..., ZEMCanvasLayer, ZEMCanvasLayerBase>();
}

/// The same, made from a canvas and a name.
template <class Layer, class... Between>
Class<Layer> namedLayerType(Module& m) {
  return layerType<Layer, Between...>(m).template init<GhostZEMCanvas&, std::string>();
}

std::pair<bool, CRectangularPrism> visibleBoundingBox(const ZEMCanvasLayerBase& layer, vtkRenderer& renderer) {
  const CRectangularPrism box = layer.visibleBoundingBox(renderer);
  return {!box.empty(), box};
}

void bindBases(Module& m) {
  m.type<ZEMCanvasLayerBase>()
      .destructor()
      .def("show", &ZEMCanvasLayerBase::show)
      .def("hide", &ZEMCanvasLayerBase::hide)
      .def("showing", &ZEMCanvasLayerBase::showing)
      .def("pickable", &ZEMCanvasLayerBase::pickable)
      .def("setModified", &ZEMCanvasLayerBase::setModified)
      .def("destroy", &ZEMCanvasLayerBase::destroy)
      .def("setCoincidentTopologyParams", &ZEMCanvasLayerBase::setCoincidentTopologyParams)
      .def("writeVTK", &ZEMCanvasLayerBase::writeVTK)
      .def("visibleBoundingBox", visibleBoundingBox, returns<List<Usual, Shadow<"radare.SWIG.common.geometry">>>);
  m.type<ZEMCanvasLayer>()
      .derives<ZEMCanvasLayerBase>()
      .def("installContourMap", &ZEMCanvasLayer::installContourMap)
      .def("setModified", &ZEMCanvasLayer::setModified)
      .def("getEmpty", &ZEMCanvasLayer::getEmpty)
      .def("setEmpty", &ZEMCanvasLayer::setEmpty);
}

void bindCellLayers(Module& m) {
  layerType<SimpleCellLayer>(m)
      .def("newGrid", &SimpleCellLayer::newGrid)
      .def("addCell", &SimpleCellLayer::addCell)
      .def("clear", &SimpleCellLayer::clear)
      .def("set_color", &SimpleCellLayer::set_color)
      .def("set_opacity", &SimpleCellLayer::set_opacity);
  namedLayerType<SimpleFilledCellLayer, SimpleCellLayer>(m);
  namedLayerType<SimplePointCellLayer, SimpleCellLayer>(m)
      .def("set_pointSize", &SimplePointCellLayer::set_pointSize);
  layerType<SimpleWireframeCellLayer, SimpleCellLayer>(m)
      .init<GhostZEMCanvas&, bool, std::string>()
      .def("set_lineWidth", &SimpleWireframeCellLayer::set_lineWidth);
  namedLayerType<SingleVoxelLayer, SimpleWireframeCellLayer, SimpleCellLayer>(m)
      .def("set_voxel", &SingleVoxelLayer::set_voxel);
  namedLayerType<LineSegmentLayer, SimpleWireframeCellLayer, SimpleCellLayer>(m)
      .def("set_nSegs", &LineSegmentLayer::set_nSegs)
      .def("addSegment", &LineSegmentLayer::addSegment);
}

}  // namespace

ZEM_MODULE(canvaslayers_mod, m) {
  bindBases(m);
  bindCellLayers(m);
}

}  // namespace zem
