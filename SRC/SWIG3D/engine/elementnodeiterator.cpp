/*
 * Binds the iterators over an element's nodes as a hierarchy. The base steps, tests for the end
 * and gives a position; the types under it add the node, then the shape functions, then the
 * funcnode. A loop runs until end is true and calls increment once per round.
 */
#include "SWIG3D/frame/module.h"
#include "engine/mesh/elementnodeiterator.h"

namespace zem {

ZEM_MODULE(elementnodeiterator_mod, m) {
  using Base = ElementNodePositionIterator;
  using Shapes = ElementShapeFuncIterator;

  // increment advances by one place through operator+= and returns nothing to Python.
  m.type<Base>()
      .destructor()
      .def("increment", [](Base& iterator) { iterator += 1; })
      .def("end", &Base::end)
      .def("position", &Base::position);
  m.type<ElementFuncNodePositionIterator>().derives<Base>();
  m.type<ElementCornerNodePositionIterator>().derives<Base>();

  m.type<ElementNodeIterator>().derives<Base>().destructor().def("node", &ElementNodeIterator::node, returns<Face>);
  m.type<ElementCornerNodeIterator>()
      .derives<ElementNodeIterator, Base>()
      .def("funcnode_iterator", &ElementCornerNodeIterator::funcnode_iterator);
  m.type<Shapes>()
      .derives<ElementNodeIterator, Base>()
      .def("shapefunction", &Shapes::shapefunction)
      .def("dshapefunction", &Shapes::dshapefunction);
  // derives names the whole chain of bases, nearest first, not just the direct one.
  m.type<ElementMapNodeIterator>().derives<Shapes, ElementNodeIterator, Base>();
  m.type<ElementFuncNodeIterator>()
      .derives<Shapes, ElementNodeIterator, Base>()
      .def("funcnode", &ElementFuncNodeIterator::funcnode);
}

}  // namespace zem
