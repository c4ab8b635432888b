/*
 * Lets a Python object serve as a flux or equation property of the engine. An operation called by
 * the assembly goes through forward, which looks for a method on the object and calls its wrapped
 * form with the C++ arguments as typed pointer strings; the method then writes into the same
 * SmallSystem. An empty result means that the object has no such method, and the operation then
 * falls back on the native default, does nothing or throws. Work on a range of nodes becomes one
 * Python call per node. Code that reads a returned object holds the Python lock from before the
 * call until it has finished with the object.
 */
#include "engine/material/pypropertywrapper.h"

#include <Python.h>

#include <algorithm>

#include "common/python/errorbridge.h"
#include "common/python/pointerstring.h"
#include "common/python/pythonlock.h"
#include "common/python/pyvalues.h"
#include "engine/mesh/elementnodeiterator.h"

namespace zem {
namespace {

/// The method may keep what it is given, but not use it after the call.
PointerStringForCall pointer(const void* address, std::string_view type) { return {address, type}; }

// Each overload returns a temporary that owns the Python argument. In forward these live until the
// end of the full call expression, so the arguments outlast the call.
PyRef toPython(double time) { return checked(PyFloat_FromDouble(time)); }
PointerStringForCall toPython(const Element& x) { return pointer(&x, "_Element_p"); }
PointerStringForCall toPython(const ElementFuncNodeIterator& x) {
  return pointer(&x, "_ElementFuncNodeIterator_p");
}
PointerStringForCall toPython(const Equation& x) { return pointer(&x, "_Equation_p"); }
PointerStringForCall toPython(const FEMesh& x) { return pointer(&x, "_FEMesh_p"); }
PointerStringForCall toPython(const Flux& x) { return pointer(&x, "_Flux_p"); }
PointerStringForCall toPython(const MasterPosition& x) { return pointer(&x, "_MasterPosition_p"); }
PointerStringForCall toPython(const Material& x) { return pointer(&x, "_Material_p"); }
PointerStringForCall toPython(const PropertyOutput& x) { return pointer(&x, "_PropertyOutput_p"); }
PointerStringForCall toPython(const SmallSystem& x) { return pointer(&x, "_SmallSystem_p"); }
// The type in the string differs from the C++ class name here, so it cannot be derived from the
// parameter's type.
PointerStringForCall toPython(const SubProblemBase& x) { return pointer(&x, "_CSubProblem_p"); }

// Node 0 gives the element's first function node, node 2 the one two steps further on.
ElementFuncNodeIterator iteratorAt(const ElementEvaluator& at, int node) {
  return ElementFuncNodeIterator(at.element()) + node;
}

}  // namespace

template <class Kind>
PyRef PyPropertyMethods<Kind>::forward(const char* operation, const auto&... arguments) const {
  const PyLock lock;
  // The plain name decides whether the object has the operation, but the method called is the one
  // with the suffix: "flux_matrix" is looked for and "flux_matrix_wrap" is called. An empty
  // reference means absent; a method that returns None gives a reference to None, which is not
  // empty.
  if (!PyObject_HasAttrString(instance_.get(), operation)) return {};
  const PyRef method = attribute(instance_, (std::string(operation) + "_wrap").c_str());
  // The argument list is variadic and ends at the null pointer, which must therefore stay last.
  return relayed(PyObject_CallFunctionObjArgs(method.get(), toPython(arguments).get()..., nullptr));
}

template <class Kind>
bool PyPropertyMethods<Kind>::hasOperation(const char* operation) const {
  const PyLock lock;
  return PyObject_HasAttrString(instance_.get(), operation);
}

template <class Kind>
PyRef PyPropertyMethods<Kind>::forwardRequired(const char* operation,
                                               const auto&... arguments) const {
  // Just absence throws here. A method that returns None gets past this test, and its result is
  // left to the caller's conversion.
  if (PyRef result = forward(operation, arguments...)) return result;
  throw ErrUserError(concat(operation, " method is missing from Property ", this->name()));
}

template <class Kind>
bool PyPropertyMethods<Kind>::constant_in_space() const {
  // Taken here although forward takes it too, because the result is still read and released after
  // forward has let go of its own. The lock is thus held twice during the call and must allow
  // nesting.
  const PyLock lock;
  return truthOf(forwardRequired("constant_in_space"));
}

template <class Kind>
int PyPropertyMethods<Kind>::integration_order(const SubProblemBase& subproblem,
                                               const Element& element) const {
  const PyLock lock;
  return intOf(forwardRequired("integration_order", subproblem, element));
}

template <class Kind>
void PyPropertyMethods<Kind>::cross_reference(Material& material) {
  // Optional, as are the four operations that follow: an object without the method does nothing,
  // and what the method returns is ignored.
  forward("cross_reference", material);
}

template <class Kind>
void PyPropertyMethods<Kind>::precompute(FEMesh& mesh) {
  forward("precompute", mesh);
}

template <class Kind>
void PyPropertyMethods<Kind>::begin_element(const SubProblemBase& subproblem,
                                            const Element& element) {
  forward("begin_element", subproblem, element);
}

template <class Kind>
void PyPropertyMethods<Kind>::end_element(const SubProblemBase& subproblem,
                                          const Element& element) {
  forward("end_element", subproblem, element);
}

template <class Kind>
void PyPropertyMethods<Kind>::post_process(SubProblemBase& subproblem,
                                           const Element& element) const {
  forward("post_process", subproblem, element);
}

template <class Kind>
void PyPropertyMethods<Kind>::output(const ElementEvaluator& at, const PropertyOutput& output,
                                     OutputVal& value) const {
  const PyLock lock;
  const PyRef result = forward("output", at.mesh(), at.element(), output, at.mastercoord());
  // A missing method and one that returns None both leave the value as it was.
  if (!result || result.get() == Py_None) return;
  const void* const term = SWIG_GetPtrObj(result.get(), "_OutputVal_p").value_or(nullptr);
  if (!term) throw ErrProgrammingError("Python output() does not return an OutputVal");
  // The term is added while result still holds the Python object, since the pointer came from that
  // object and may not outlive it.
  value += *static_cast<const OutputVal*>(term);
}

template <class Kind>
bool PyPropertyMethods<Kind>::isSymmetric(const char* operation,
                                          const SubProblemBase& subproblem) const {
  const PyLock lock;
  const PyRef result = forward(operation, subproblem);
  // An object that does not answer counts as symmetric, like the native default. One that returns
  // a false value makes the matrix unsymmetric.
  return !result || truthOf(result);
}

template <class Kind>
bool PyPropertyMethods<Kind>::is_symmetric_K(const SubProblemBase& subproblem) const {
  return isSymmetric("is_symmetric_K", subproblem);
}

template <class Kind>
bool PyPropertyMethods<Kind>::is_symmetric_C(const SubProblemBase& subproblem) const {
  return isSymmetric("is_symmetric_C", subproblem);
}

template <class Kind>
bool PyPropertyMethods<Kind>::is_symmetric_M(const SubProblemBase& subproblem) const {
  return isSymmetric("is_symmetric_M", subproblem);
}

// The members are defined in this source file, so the templates must be instantiated here for the
// kinds that others link against. A further kind needs its own line.
template class PyPropertyMethods<FluxProperty>;
template class PyPropertyMethods<EqnProperty>;

// Flux properties

bool PyFluxProperty::forwardPoint(const char* operation, const ElementEvaluator& at,
                                  const Flux& flux, const auto&... more) const {
  // Tells whether the object has the method, not what the method answered: one that returns None
  // or False still gives true.
  return bool(forward(operation, at.mesh(), at.element(), flux, at.mastercoord(), more...));
}

void PyFluxProperty::flux_matrix(const ElementEvaluator& at, NodeRange nodes, const Flux& flux,
                                 double time, SmallSystem& system) const {
  // Python receives an iterator that stands at one node, so an element of 4 nodes means 4 calls.
  // The fallback is also limited to that node, so a column is filled once, either by Python or by
  // differencing.
  for (int node : nodes) {
    if (!forward("flux_matrix", at.mesh(), at.element(), iteratorAt(at, node), flux,
                 at.mastercoord(), time, system)) {
      FluxProperty::flux_matrix(at, oneNode(node), flux, time, system);
    }
  }
}

void PyFluxProperty::flux_offset(const ElementEvaluator& at, const Flux& flux, double time,
                                 SmallSystem& system) const {
  // The result is dropped, because an object without the method simply has no offset.
  forwardPoint("flux_offset", at, flux, time, system);
}

void PyFluxProperty::static_flux_value(const ElementEvaluator& at, const Flux& flux, double time,
                                       SmallSystem& system) const {
  // The object's own static flux comes first. Failing that, an object with flux_matrix goes on to
  // the default below, which multiplies the matrix by the values, even if it has a flux_value too.
  if (forwardPoint("static_flux_value", at, flux, time, system)) return;
  // An object that gives neither this nor a matrix, but the flux value, is differentiated through
  // that: the defaults would otherwise wait on each other, and it would contribute nothing.
  if (!hasOperation("flux_matrix") && forwardPoint("flux_value", at, flux, time, system)) return;
  FluxProperty::static_flux_value(at, flux, time, system);
}

void PyFluxProperty::flux_value(const ElementEvaluator& at, const Flux& flux, double time,
                                SmallSystem& system) const {
  if (forwardPoint("flux_value", at, flux, time, system)) return;
  // The native version calls static_flux_value, which dispatches back to this class. That cannot
  // loop, since flux_value was just found to be absent.
  FluxProperty::flux_value(at, flux, time, system);
}

void PyFluxProperty::begin_point(const ElementEvaluator& at, const Flux& flux) {
  forwardPoint("begin_point", at, flux);
}

void PyFluxProperty::end_point(const ElementEvaluator& at, const Flux& flux) {
  forwardPoint("end_point", at, flux);
}

// Equation properties

bool PyEqnProperty::forwardNodes(const char* operation, const ElementEvaluator& at, NodeRange nodes,
                                 const Equation& equation, double time, SmallSystem& system) const {
  // Stops at the first node that finds no method. As the method's presence does not depend on the
  // node, that is the first one, before anything was added, so a caller may then redo the whole
  // range without counting a node twice. An empty range gives true.
  return std::ranges::all_of(nodes, [&](int node) {
    return bool(forward(operation, at.mesh(), at.element(), equation, iteratorAt(at, node),
                        at.mastercoord(), time, system));
  });
}

void PyEqnProperty::add_matrices(const ElementEvaluator& at, NodeRange nodes,
                                 const Equation& equation, double time, bool needsJacobian,
                                 SmallSystem& system) const {
  // Finishes one node before the next: for two nodes the order is damping, mass and force
  // derivative of node 0, then those of node 1. The native version passes the whole range to each
  // matrix in turn.
  for (int node : nodes) {
    EqnProperty::add_matrices(at, oneNode(node), equation, time, needsJacobian, system);
  }
}

void PyEqnProperty::force_value(const ElementEvaluator& at, const Equation& equation, double time,
                                SmallSystem& system) const {
  forward("force_value", at.mesh(), at.element(), equation, at.mastercoord(), time, system);
}

void PyEqnProperty::force_deriv_matrix(const ElementEvaluator& at, NodeRange nodes,
                                       const Equation& equation, double time,
                                       SmallSystem& system) const {
  // Without the method, the default differences force_value, which leads back into Python twice
  // for each active degree of freedom.
  if (forwardNodes("force_deriv_matrix", at, nodes, equation, time, system)) return;
  EqnProperty::force_deriv_matrix(at, nodes, equation, time, system);
}

void PyEqnProperty::first_time_deriv_matrix(const ElementEvaluator& at, NodeRange nodes,
                                            const Equation& equation, double time,
                                            SmallSystem& system) const {
  // The result is ignored here and in the next operation: without the method there is no such
  // term, and nothing to derive it from.
  forwardNodes("first_time_deriv_matrix", at, nodes, equation, time, system);
}

void PyEqnProperty::second_time_deriv_matrix(const ElementEvaluator& at, NodeRange nodes,
                                             const Equation& equation, double time,
                                             SmallSystem& system) const {
  forwardNodes("second_time_deriv_matrix", at, nodes, equation, time, system);
}

}  // namespace zem
