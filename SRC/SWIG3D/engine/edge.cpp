/*
 * Binds mesh edges and boundary edges to Python. position_ and outputFields take a sequence of
 * numbers, pass its items through Fraction and return a list.
 */
#include "SWIG3D/engine/meshconversions.h"
#include "engine/mesh/edge.h"
#include "engine/mesh/femesh.h"

namespace zem {

namespace {

/// A float or an int, but no long.
struct Fraction {
  // Python 2 keeps int and long apart, and PyInt_Check accepts only the first. So 0.5 passes, 1
  // becomes 1.0, and 1L raises a TypeError. True passes too, as bool is a subclass of int.
  static double convert(const Argument& argument) {
    if (!PyFloat_Check(argument.object) && !PyInt_Check(argument.object)) {
      throwTypeError("Error in vector<double>* typemap.  Expected a sequence of numbers.");
    }
    return floatFrom(argument.object);
  }
};

using Fractions = SequenceArgument<"Error in vector<double>* typemap. Expected a sequence of numbers!", Fraction>;

}  // namespace

ZEM_MODULE(edge_mod, m) {
  m.type<Edge>()
      .init<const Element&, const FuncNode&, const FuncNode&>()
      .destructor()
      .def("startpt", &Edge::startpt)
      .def("endpt", &Edge::endpt)
      .def("order", &Edge::order)
      .def("position_", &Edge::position_, takes<2, Fractions>, returns<ListOf<PointerString>>)
      .def("outputFields", &Edge::outputFields, takes<4, Fractions>, returns<OutputValueList>);
  // Constructor arguments count from 1 with no object before them, so it is the element that may
  // be None.
  m.type<BoundaryEdge>()
      .derives<Edge>()
      .init<const Element*, int>(nullable<1>)
      .destructor()
      .def("element", &BoundaryEdge::findElement)
      .def("startnode", &BoundaryEdge::startnode, returns<Face>)
      .def("endnode", &BoundaryEdge::endnode, returns<Face>)
      .def("edge_match", &BoundaryEdge::edge_match);
}

}  // namespace zem
