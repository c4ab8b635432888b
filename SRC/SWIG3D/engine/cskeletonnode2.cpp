/*
 * Binds skeleton nodes, the functions that pin many of them at once, and the trackers of pinned
 * nodes. A single node is moved and pinned through its own methods, while the CSkeletonNode_
 * functions work from a whole selection or skeleton. A CPinnedNodeTracker is made for one
 * skeleton, and its write and clearskeleton reach out to the flags of the nodes.
 */
#include "SWIG3D/engine/trackerconversions.h"

namespace zem {

ZEM_MODULE(cskeletonnode2_mod, m) {
  using Node = CSkeletonNode;
  // uiIdentifier is the node's index here, while faces and segments answer the same call with
  // their uid. The two kinds of number must not be mixed.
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
      .def("pin", pin)
      .def("unpin", unpin)
      .def("moveTo", &Node::moveTo, takes<2, PositionTuple>)
      .def("moveBack", &Node::moveBack);

  CSkeletonNodeIterator::declare(m);
  m.def("get_globalNodeCount", get_globalNodeCount);

  // Static methods
  // Each pins or unpins nodes of what it only reads: a selection, or a skeleton.
  constexpr auto pinsNodes = takes<1, Changing<Hold::skeletons>>;
  m.def("CSkeletonNode_pinSelection", pinSelection, pinsNodes);
  m.def("CSkeletonNode_unpinSelection", unpinSelection, pinsNodes);
  m.def("CSkeletonNode_pinSelectedSegments", pinSelectedSegments, pinsNodes);
  m.def("CSkeletonNode_pinSelectedFaces", pinSelectedFaces, pinsNodes);
  m.def("CSkeletonNode_pinSelectedElements", pinSelectedElements, pinsNodes);
  m.def("CSkeletonNode_pinInternalBoundaryNodes", pinInternalBoundaryNodes, pinsNodes);

  using Pins = CPinnedNodeTracker;
  // get gives the nodes as an ordered set, where the selection trackers give a list.
  m.type<Pins>()
      .derives<CAbstractTracker>()
      .freedByShadow()
      .init<CSkeletonBase&>()
      .def("clone", &Pins::clone)
      .def("getSkeleton", &Pins::getSkeleton, returns<Face>)
      .def("get", &Pins::get, returns<OrderedSetOf<Face>>)
      .def("size", &Pins::size)
      // Both set or clear the members' flags.
      .def("write", &Pins::write, takes<1, Changing<Hold::skeletons>>)
      .def("clearskeleton", &Pins::clearskeleton, takes<1, Changing<Hold::skeletons>>)
      .def("clear", &Pins::clear)
      .def("implied_pin", &Pins::implied_pin);
  // Returns the very tracker it is given. None is let through as a null pointer and comes back as
  // null.
  m.def("CPinnedNodeTracker_sheriff", [](Pins* tracker) { return tracker; }, nullable<1>);

  // implied_pin is bound again on the deputy, so Python finds this entry before the one inherited
  // from Pins.
  m.type<CDeputyPinnedNodeTracker>()
      .derives<Pins, CAbstractTracker>()
      .freedByShadow()
      .init<CSkeletonBase&>()
      .def("implied_pin", &CDeputyPinnedNodeTracker::implied_pin);
}

}  // namespace zem
