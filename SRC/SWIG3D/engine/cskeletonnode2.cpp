#include "SWIG3D/engine/skeletonconversions.h"

namespace zem {

ZEM_MODULE(cskeletonnode2_mod, m) {
  using Node = CSkeletonNode;
  m.type<Node>()
      .derives<CSkeletonSelectable>()
      .repr()
      .def("getIndex", &Node::getIndex)
      .def("uiIdentifier", &Node::getIndex)
      .def("position", &Node::position)
      .def("dominantPixel", &Node::dominantPixel)
      .def("getElements", &Node::elements, returns<ObjectList>)
      .def("getElement", &Node::getElement)
      .def("illegal", &Node::illegal)

      .def("movable", [](const Node& node) { return node.movable(); })
      .def("movable_x", &Node::movable_x)
      .def("movable_y", &Node::movable_y)
      .def("movable_z", &Node::movable_z)
      .def("pinned", &Node::pinned)
      .def("moveTo", &Node::moveTo, takes<2, PositionTuple>)
      .def("moveBack", &Node::moveBack);

  CSkeletonNodeIterator::declare(m);
  m.def("get_globalNodeCount", get_globalNodeCount);
}

}  // namespace zem
