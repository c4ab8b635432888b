/*
 * Publishes the iterators over a mesh's nodes, function nodes and elements. One template declares
 * next, size and end, and each kind then adds the method that gets its current item.
 */
#include "SWIG3D/frame/module.h"
#include "engine/mesh/femesh.h"

namespace zem {

template <class Iterator>
static Class<Iterator> iterator(Module& m) {
  return m.type<Iterator>()
      .destructor()
      .def("next", &Iterator::operator++)
      .def("size", &Iterator::size)
      .def("end", &Iterator::end);
}

ZEM_MODULE(meshiterator_mod, m) {
  iterator<NodeIterator>(m).def("node", &NodeIterator::operator*, returns<Face>);
  iterator<FuncNodeIterator>(m).def("node", &FuncNodeIterator::operator*);
  iterator<ElementIterator>(m).def("element", &ElementIterator::operator*).def("count", &ElementIterator::count);
}

}  // namespace zem
