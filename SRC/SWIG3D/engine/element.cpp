/*
 * Binds mesh elements to Python, from the geometry in ElementBase to the materials, nodes, output
 * and attached data in Element, and on to the boundary elements. Points, directions and lists of
 * master coordinates are converted on the way in, and output values go back as lists. Node
 * iterators are made from an element by the over template. ElementLite stands apart, since it has
 * only the geometric base.
 */
#include <vtkIdList.h>

#include "SWIG3D/common/IO/vtkhandle.h"
#include "SWIG3D/engine/materialconversions.h"
#include "SWIG3D/engine/meshconversions.h"
#include "common/IO/layers/celllayers.h"
#include "engine/IO/gridsource.h"
#include "engine/mesh/elementnodeiterator.h"
#include "engine/mesh/femesh.h"

namespace zem {
namespace {

/// A MasterCoord from items 0, 1 and 2 of any sequence.
struct MasterPoint {
  // Items are read by position, so a tuple or a list serves equally: (0.25, 0.25, 0.5) gives a
  // MasterCoord with those three components.
  static MasterCoord convert(const Argument& argument) {
    return MasterCoord(pointFromItems(
        argument.object, "Type error in MasterCoord *Point typemap.  Argument must have 0, 1, and 2 components."));
  }
};

/// An axis, from the method "index" of any object.
struct Direction {
  // Looks up the attribute index, calls it with no arguments and reads the result as an int, so an
  // object whose index() returns 2 arrives as 2.
  static int convert(const Argument& argument) {
    // PyObject_CallObject returns null when the method raises, so the result goes through checked
    // before numberFrom reads it.
    return numberFrom<int>(checked(PyObject_CallObject(attributeOf(argument.object, "index").get(), nullptr)).get());
  }
};

// C++ gives no way to take the address of a constructor, so this template supplies a function that
// def can bind. over<ElementNodeIterator>, for one, builds that iterator from the element and
// returns it by value.
template <class Iterator>
Iterator over(const Element& element) {
  return Iterator(element);
}

}  // namespace

ZEM_MODULE(element_mod, m) {
  // from_master takes its point through MasterPoint. integration_points come back as a list of
  // shadow objects from the Python module gausspoint.
  m.type<ElementBase>()
      .def("dimension", &ElementBase::dimension)
      .def("nnodes", &ElementBase::nnodes)
      .def("nedges", &ElementBase::nedges)
      .def("ncorners", &ElementBase::ncorners)
      .def("mapfun_degree", &ElementBase::mapfun_degree)
      .def("shapefun_degree", &ElementBase::shapefun_degree)
      .def("dshapefun_degree", &ElementBase::dshapefun_degree)
      .def("center", &ElementBase::center)
      .def("to_master", &ElementBase::to_master)
      .def("from_master", &ElementBase::from_master, takes<2, MasterPoint>)
      .def("span", &ElementBase::span)
      .def("integration_points", &ElementBase::integration_points,
           returns<ListOf<Shadow<"radare.SWIG.engine.gausspoint">>>);

  // uiIdentifier and get_index are the same call, so set_index changes what both report. The
  // sample points are argument 4 in outputFields and outputFluxes, but argument 5 in
  // outputFieldDerivs, where the direction takes place 4. A change to one of these signatures must
  // move its takes positions along with it.
  m.type<Element>()
      .derives<ElementBase>()
      .def("__repr__", &Element::repr)
      .def("name", &Element::name)
      .def("namelist", &Element::namelist)
      .def("uiIdentifier", &Element::get_index)
      .def("get_index", &Element::get_index)
      .def("set_index", &Element::set_index)
      .def("masterelement", &Element::masterelement)
      .def("get_skeleton_element", &Element::get_skeleton_element)
      .def("material", &Element::material)
      .def("refreshMaterial", &Element::refreshMaterial,
           takes<2, Changing<Hold::skeletons | Hold::meshes>>)
      .def("getPointIds", &Element::getPointIds)
      .def("drawGridCell", [](const Element& e, GridSource& source, SimpleCellLayer& layer) {
        // The lambda spells out the argument types, so the right drawGridCell is chosen even where
        // the name is overloaded.
        drawGridCell(e, source, layer);
      })

      .def("getCornerNode", &Element::getCornerNode, returns<Face>)
      .def("getSegmentNode", &Element::getSegmentNode, returns<Face>)
      .def("node_iterator", over<ElementNodeIterator>)
      .def("mapnode_iterator", over<ElementMapNodeIterator>)
      .def("funcnode_iterator", over<ElementFuncNodeIterator>)
      .def("cornernode_iterator", over<ElementCornerNodeIterator>)
      .def("funcnode_positerator", over<ElementFuncNodePositionIterator>)
      .def("cornernode_positerator", over<ElementCornerNodePositionIterator>)

      .def("outputField", &Element::outputField)
      .def("outputFields", &Element::outputFields, takes<4, MasterCoordVec>, returns<OutputValueList>)
      .def("outputFluxes", &Element::outputFluxes, takes<4, MasterCoordVec>, returns<OutputValueList>)
      .def("outputFieldDerivs", &Element::outputFieldDerivs, takes<4, Direction>, takes<5, MasterCoordVec>,
           returns<OutputValueList>)

      .def("appendData", &Element::appendData, nullable<2>)
      .def("getData", &Element::getData, returns<Face>)
      .def("setData", &Element::setData, nullable<3>)
      .def("getIndexByName", &Element::getIndexByName)
      .def("getDataByName", &Element::getDataByName, returns<Face>)
      .def("setDataByName", &Element::setDataByName);

  // Built for Python, which frees one that no mesh has taken over.
  m.type<FaceBoundaryElement>()
      .derives<Element, ElementBase>()
      .freedByShadow()
      .def("__repr__", &FaceBoundaryElement::repr)
      .def("getFrontBulk", &FaceBoundaryElement::getFrontBulk)
      .def("getBackBulk", &FaceBoundaryElement::getBackBulk)
      .def("setFrontBulk", &FaceBoundaryElement::setFrontBulk, nullable<2>)
      .def("setBackBulk", &FaceBoundaryElement::setBackBulk, nullable<2>);
  // Adds no methods of its own; Python sees those of Element and ElementBase.
  m.type<EdgeBoundaryElement>().derives<Element, ElementBase>().freedByShadow();
  // Derives from ElementBase only, so the material, node and data methods of Element are not
  // available on it.
  m.type<ElementLite>().derives<ElementBase>().freedByShadow().def("__repr__", &ElementLite::repr);
  m.type<ElementData>().def("name", &ElementData::name);

  m.def("findNormal", findNormal);
  // Takes a whole sequence of master coordinates as argument 2 and returns its results as a list.
  m.def("findNormals", findNormals, takes<2, MasterCoordVec>, returns<OutputValueList>);
}

}  // namespace zem
