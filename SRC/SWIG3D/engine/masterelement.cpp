/*
 * Publishes the master elements and their proto nodes to Python, with lookups by name and by
 * shape. One C++ type, MasterElement, stands behind several Python class names, which are nested
 * by dimension and then by shape. The boundary builders are bound only to the names of the fitting
 * dimension, and lists of nodes or points come in through NodeVec and PointVec.
 */
#include "SWIG3D/engine/meshconversions.h"
#include "engine/elements/catalogue.h"
#include "engine/mesh/element.h"

namespace zem {

using NodeVec = ListArgument<"TypeError in NodeVec typemap.  Python list required.", ShadowObject>;
using PointVec = ListArgument<"Type error in PointVec typemap.  Python List required.", PointAttributes>;

// Bound as a method of MasterElement: master is the object itself, and positions come from a
// Python list through PointVec. The caller owns the new element.
static std::unique_ptr<ElementLite> buildLite(const MasterElement& master, std::span<const Coord3D> positions) {
  return std::make_unique<ElementLite>(master, positions);
}

/// One of the classes that Python sorts the master elements into.
static Class<MasterElement> kind(Module& m, std::string_view name) {
  // The named class is placed below plain MasterElement, so the methods bound there, such as
  // nnodes, need not be declared again for each name.
  return m.type<MasterElement>(name).derives<MasterElement>();
}

ZEM_MODULE(masterelement_mod, m) {
  m.type<MasterElement>()
      .repr()
      .def("name", &MasterElement::name)
      .def("description", &MasterElement::description)
      .def("dimension", &MasterElement::dimension)
      .def("shape", &MasterElement::shape, returns<Face>)
      .def("nnodes", &MasterElement::nnodes)
      .def("nmapnodes", &MasterElement::nmapnodes)
      .def("nfuncnodes", &MasterElement::nfuncnodes)
      .def("ninteriorfuncnodes", &MasterElement::ninteriorfuncnodes)
      .def("ninteriormapnodes_only", &MasterElement::ninteriormapnodes_only)
      .def("ncorners", &MasterElement::ncorners)
      .def("nedges", &MasterElement::nedges)
      .def("map_order", &MasterElement::map_order)
      .def("fun_order", &MasterElement::fun_order)
      .def("center", &MasterElement::center)
      .def("nSCpoints", &MasterElement::nSCpoints)
      .def("getSCpoint", &MasterElement::getSCpoint)
      .def("get_protonode", &MasterElement::protonode)
      .def("buildLite", buildLite, takes<2, PointVec>);
  kind(m, "MasterElement1D").def("buildEdgeBoundary", buildEdgeBoundary, takes<2, NodeVec>);
  kind(m, "MasterElement2D").def("buildFaceBoundary", buildFaceBoundary, takes<2, NodeVec>);
  // Adds no methods; the name is there as the ancestor of TetrahedralMaster.
  kind(m, "MasterElement3D");
  // The ancestor has to be given by name, because MasterElement2D and MasterElement3D share one
  // C++ type. Through it a TriangularMaster has buildFaceBoundary.
  kind(m, "TriangularMaster").derivesNamed<MasterElement>("MasterElement2D");
  kind(m, "QuadrilateralMaster").derivesNamed<MasterElement>("MasterElement2D");
  kind(m, "TetrahedralMaster").derivesNamed<MasterElement>("MasterElement3D");

  // No constructor or destructor is declared, so Python neither makes nor deletes a proto node
  // through this class.
  m.type<ProtoNode>()
      .def("mastercoord", &ProtoNode::mastercoord)
      .def("index", &ProtoNode::index)
      .def("nedges", &ProtoNode::nedges)
      .def("getedge", &ProtoNode::getedge)
      .def("corner", &ProtoNode::corner)
      .def("func", &ProtoNode::func)
      .def("mapping", &ProtoNode::mapping);

  m.def("getMasterElementByName", getMasterElementByName, returns<Face>);
  m.def("getMasterElementByShape", getMasterElementByShape, returns<Face>);
  m.def("getMasterElementNames", getMasterElementNames);
  m.variable("integration_reduction", integration_reduction);
}

}  // namespace zem
