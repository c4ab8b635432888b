#include "SWIG3D/frame/module.h"
#include "engine/mesh/edgeset.h"

namespace zem {

namespace {

/// A place in a set, which may grow meanwhile. It throws where it would read beyond the set, or from one that is gone.
class SubDimensionalIterator {
public:
  explicit SubDimensionalIterator(const SubDimensionalSet& set) : set_(&set) {}

  void increment() { ++index_; }
  bool end() const { return index_ >= set().size(); }
  bool reversed() const { return current().reversed; }
  Element* part() const { return current().element; }

private:
  const SubDimensionalSet& set() const { return set_.require("iterator's set"); }
  SubDimensionalSet::Part current() const { return set().parts()[checkedIndex(index_, set().size())]; }

  WeakRef<const SubDimensionalSet> set_;
  int index_ = 0;
};

}  // namespace

ZEM_MODULE(edgeset_mod, m) {
  m.type<SubDimensionalSet>()
      .destructor()
      .def("add", &SubDimensionalSet::add)
      .def("size", &SubDimensionalSet::size)
      .def("__iter__", [](const SubDimensionalSet& set) { return SubDimensionalIterator(set); });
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

  m.type<EdgeNodeDistance>()
      .destructor()
      .readonly("node", &EdgeNodeDistance::node)
      .def("node_set", [](EdgeNodeDistance& entry, FuncNode* node) { return entry.node = node; }, nullable<2>)
      .member("index", &EdgeNodeDistance::index)
      .member("distance", &EdgeNodeDistance::distance)
      .member("fraction", &EdgeNodeDistance::fraction);
}

}  // namespace zem
