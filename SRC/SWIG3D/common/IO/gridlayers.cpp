/*
 * Binds the layers that draw a grid source, each under its canvas's scene lock. Python passes the
 * source as a VTK handle, which is refused if empty or None; the smart pointer gives the
 * constructor a reference of its own.
 */
#include <vtkDoubleArray.h>
#include <vtkLookupTable.h>

#include "SWIG3D/common/IO/scenebindings.h"
#include "SWIG3D/common/IO/vtkhandle.h"
#include "common/IO/ghostzemcanvas.h"
#include "common/IO/layers/gridlayers.h"

namespace zem {
namespace {

/// A grid layer, made from a canvas, a name and a grid source.
template <class Layer, class... Between>
SceneClass<Layer> gridLayerType(Module& m) {
  return SceneClass(m.type<Layer>())
      .template derives<Between..., ZEMCanvasLayer, ZEMCanvasLayerBase>()
      .template init<GhostZEMCanvas&, std::string, vtkSmartPointer<GridSource>>();
}

}  // namespace

ZEM_MODULE(gridlayers_mod, m) {
  gridLayerType<WireGridCanvasLayer>(m)
      .def("set_color", &WireGridCanvasLayer::set_color)
      .def("set_lineWidth", &WireGridCanvasLayer::set_lineWidth);
  gridLayerType<SegmentGridCanvasLayer>(m)
      .def("set_color", &SegmentGridCanvasLayer::set_color)
      .def("set_lineWidth", &SegmentGridCanvasLayer::set_lineWidth);
  // Written out because gridLayerType would add a constructor. This type has none and lends its
  // methods to SolidFilledGridCanvasLayer.
  SceneClass(m.type<FilledGridCanvasLayer>())
      .derives<ZEMCanvasLayer, ZEMCanvasLayerBase>()
      .def("set_opacity", &FilledGridCanvasLayer::set_opacity)
      .def("set_lookupTable", &FilledGridCanvasLayer::set_lookupTable);
  gridLayerType<SolidFilledGridCanvasLayer, FilledGridCanvasLayer>(m)
      .def("set_CellData", &SolidFilledGridCanvasLayer::set_CellData);
  // Binds a set_lookupTable of its own, as it does not derive from FilledGridCanvasLayer.
  gridLayerType<ContourGridCanvasLayer>(m)
      .def("set_pointData", &ContourGridCanvasLayer::set_pointData)
      .def("set_nContours", &ContourGridCanvasLayer::set_nContours)
      .def("set_lookupTable", &ContourGridCanvasLayer::set_lookupTable);
}

}  // namespace zem
