/*
 * Publishes mesh nodes to Python, with their position, field names and drawing into a cell layer;
 * FuncNode adds a displaced position.
 */
#include "SWIG3D/common/IO/vtkhandle.h"
#include "common/IO/layers/celllayers.h"
#include "engine/IO/gridsource.h"
#include "engine/mesh/femesh.h"

namespace zem {

ZEM_MODULE(node_mod, m) {
  // index and uiIdentifier give the same number, and node[2] is the last component of the
  // position.
  m.type<Node>()
      .def("index", &Node::index)
      .def("uiIdentifier", &Node::index)
      .def("classname", &Node::classname)
      .def("position", &Node::position)
      .def("__getitem__", [](const Node& node, int i) { return node.position()[itemIndex(i, 3)]; })
      .def("fieldNames", &Node::fieldNames)
      .def("drawGridCell", [](const Node& node, GridSource& source, SimpleCellLayer& layer) {
        drawGridCell(node, source, layer);
      });
  m.type<FuncNode>().derives<Node, PointData>().def("displaced_position", &FuncNode::displaced_position);
}

}  // namespace zem
