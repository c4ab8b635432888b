/*
 * Registers Property and its physical, flux and equation kinds with Python. Methods that need no
 * evaluator are bound directly. The others go through adapters that build the evaluator from a
 * separate mesh, element and position, and the matrix adapters also narrow a node iterator to a
 * single node. Computed values go into the SmallSystem or OutputVal that the caller passes in.
 */
#include "SWIG3D/engine/materialconversions.h"
#include "engine/IO/propertyoutput.h"
#include "engine/mesh/elementnodeiterator.h"

namespace zem {
namespace {

// Python gives a mesh, an element and a position where the library takes an evaluator.

using At = const ElementEvaluator&;
using Mesh = const FEMesh&;
using Point = const MasterPosition&;
using NodeAt = const ElementFuncNodeIterator&;

// The range holds just the node at which the iterator stands, so one call from Python covers one
// node. The index goes through checkedIndex with the element's nfuncnodes() first.
NodeRange only(NodeAt node, const Element& element) {
  return oneNode(checkedIndex(node.index(), element.nfuncnodes()));
}

// Kind and Quantity are deduced from the method pointer, so one template serves both flux and
// equation properties. The braces build a temporary evaluator that lives until the call returns.
template <class Kind, class Quantity>
auto atPoint(void (Kind::*method)(At, const Quantity&, double, SmallSystem&) const) {
  return [method](const Kind& self, Mesh mesh, const Element& element, const Quantity& quantity,
                  Point point, double time, SmallSystem& system) {
    (self.*method)({mesh, element, point}, quantity, time, system);
  };
}

// Overload for begin_point and end_point, which are not const and take neither a time nor a
// system.
auto atPoint(void (FluxProperty::*method)(At, const Flux&)) {
  return [method](FluxProperty& self, Mesh mesh, const Element& element, const Flux& flux,
                  Point point) { (self.*method)({mesh, element, point}, flux); };
}

// Takes its pointer type from force_deriv_matrix, so the methods passed here must share that exact
// signature.
auto atNode(decltype(&EqnProperty::force_deriv_matrix) method) {
  return [method](const EqnProperty& self, Mesh mesh, const Element& element,
                  const Equation& equation, NodeAt node, Point point, double time, SmallSystem& system) {
    (self.*method)({mesh, element, point}, only(node, element), equation, time, system);
  };
}

// Not made by atNode, because here the node comes before the flux, while atNode expects the
// equation before the node.
void fluxMatrix(const FluxProperty& self, Mesh mesh, const Element& element, NodeAt node,
                const Flux& flux, Point point, double time, SmallSystem& system) {
  self.flux_matrix({mesh, element, point}, only(node, element), flux, time, system);
}

// Python gives the output before the position, so the arguments are regrouped for the evaluator.
void addOutput(const Property& self, Mesh mesh, const Element& element, const PropertyOutput& output,
               Point point, OutputVal& value) {
  self.output({mesh, element, point}, output, value);
}

}  // namespace

ZEM_MODULE(properties_mod, m) {
  m.variable("deriv_eps", deriv_eps);
  m.type<Property>()
      .destructor()
      .def("name", &Property::name)
      .def("classname", &Property::classname)
      .def("modulename", &Property::modulename)
      .def("registration", &Property::registration)
      .def("is_computable", &Property::is_computable)
      .def("c_cross_reference", &Property::cross_reference)
      .def("c_precompute", &Property::precompute)
      .def("c_constant_in_space", &Property::constant_in_space)
      .def("c_begin_element", &Property::begin_element)
      .def("c_end_element", &Property::end_element)
      .def("c_post_process", &Property::post_process)
      .def("c_output", addOutput)
      .def("c_is_symmetric_K", &Property::is_symmetric_K)
      .def("c_is_symmetric_C", &Property::is_symmetric_C)
      .def("c_is_symmetric_M", &Property::is_symmetric_M);
  m.type<PhysicalProperty>().derives<Property>().def("c_integration_order", &PhysicalProperty::integration_order);
  // The three value methods pick the atPoint overload with a time and a system; the two point
  // hooks pick the other.
  m.type<FluxProperty>()
      .derives<PhysicalProperty, Property>()
      .def("c_flux_matrix", fluxMatrix)
      .def("c_flux_value", atPoint(&FluxProperty::flux_value))
      .def("c_static_flux_value", atPoint(&FluxProperty::static_flux_value))
      .def("c_flux_offset", atPoint(&FluxProperty::flux_offset))
      .def("c_begin_point", atPoint(&FluxProperty::begin_point))
      .def("c_end_point", atPoint(&FluxProperty::end_point));
  m.type<EqnProperty>()
      .derives<PhysicalProperty, Property>()
      .def("c_force_value", atPoint(&EqnProperty::force_value))
      .def("c_force_deriv_matrix", atNode(&EqnProperty::force_deriv_matrix))
      .def("c_first_time_deriv_matrix", atNode(&EqnProperty::first_time_deriv_matrix))
      .def("c_second_time_deriv_matrix", atNode(&EqnProperty::second_time_deriv_matrix));
}

}  // namespace zem
