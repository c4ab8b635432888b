/*
 * Binds sets of mesh edges and faces, the iterator over their parts, and records that pair a node
 * with an index, distance and fraction. A loop reads part from the iterator, steps with increment
 * and stops once end is true.
 */
#include "SWIG3D/frame/module.h"
#include "engine/mesh/edgeset.h"

namespace zem {

ZEM_MODULE(edgeset_mod, m) {
  m.type<SubDimensionalSet>()
      .destructor()
      .def("add", &SubDimensionalSet::add)
      .def("size", &SubDimensionalSet::size)
      .def("__iter__", &SubDimensionalSet::iterator);
  m.type<EdgeSet>().derives<SubDimensionalSet>().init<FEMesh*>(nullable<1>).def("ndlist", &EdgeSet::ndlist);
  m.type<FaceSet>()
      .derives<SubDimensionalSet>()
      .init<FEMesh*>(nullable<1>)
      .def("getNodes", &FaceSet::getNodes, returns<OrderedSetOf<Face>>);

  m.type<SubDimensionalIterator>()
      .destructor()
      .def("increment", &SubDimensionalIterator::increment)
      .def("end", &SubDimensionalIterator::end)
      .def("reversed", &SubDimensionalIterator::reversed)
      .def("part", &SubDimensionalIterator::part, returns<Face>);

  // The node sits in a pointer wrapper, so it needs its own getter and setter, while the numbers
  // are bound as plain members. node_set takes None to store a null node, and returns what is now
  // stored.
  m.type<EdgeNodeDistance>()
      .destructor()
      .def("node_get", [](const EdgeNodeDistance& entry) { return entry.node.get(); })
      .def("node_set", [](EdgeNodeDistance& entry, FuncNode* node) { return (entry.node = node).get(); },
           nullable<2>)
      .member("index", &EdgeNodeDistance::index)
      .member("distance", &EdgeNodeDistance::distance)
      .member("fraction", &EdgeNodeDistance::fraction);
}

}  // namespace zem
