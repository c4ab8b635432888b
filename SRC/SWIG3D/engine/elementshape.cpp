/*
 * Binds element shapes, with their names, dimensions and counts of edges and faces, and the
 * functions that set up, fetch and list them.
 */
#include "engine/elements/elementshape.h"

#include "SWIG3D/frame/module.h"

namespace zem {

ZEM_MODULE(elementshape_mod, m) {
  m.type<ElementShape>()
      .def("name", &ElementShape::name)
      .def("dimension", &ElementShape::dimension)
      .def("nedges", &ElementShape::nedges)
      .def("nfaces", &ElementShape::nfaces);
  // These four Python types wrap the same C++ class, ElementShape, under different names and add
  // no methods.
  m.type<ElementShape>("LinearElementShape").derives<ElementShape>();
  m.type<ElementShape>("TriangularElementShape").derives<ElementShape>();
  m.type<ElementShape>("QuadrilateralElementShape").derives<ElementShape>();
  m.type<ElementShape>("TetrahedralElementShape").derives<ElementShape>();

  m.def("initializeShapes", initializeShapes);
  m.def("getShape", getShape);
  m.def("shapeNames", shapeNames);
}

}  // namespace zem
