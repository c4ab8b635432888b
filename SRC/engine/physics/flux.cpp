/*
 * Supplies what a flux needs besides its equations: its component layout, its product with a
 * boundary normal, and the values a Python callable prescribes on a boundary. The two concrete
 * classes differ only in the Kind they pass to the constructor, and the other methods take their
 * sizes and index maps from it. Contraction and callback both yield divergence_dim() numbers, one
 * for a vector flux and three for a tensor.
 */
#include "engine/physics/flux.h"

#include <Python.h>

#include <ostream>

#include "common/python/errorbridge.h"
#include "common/python/pythonlock.h"
#include "engine/mesh/element.h"

namespace zem {

// The base is initialised before kind_, so the size is read before kind is moved from.
Flux::Flux(std::string name, Kind kind)
    : Quantity(this, std::move(name), kind.components.size), kind_(std::move(kind)) {}

VectorFlux::VectorFlux(std::string name)
    : Flux(std::move(name), {"VectorFlux", Components::vector(), Components::scalar(), {2}}) {}

SymmetricTensorFlux::SymmetricTensorFlux(std::string name)
    : Flux(std::move(name),
           {"SymmetricTensorFlux", Components::symTensor(), Components::vector(), {2, 3, 4}}) {}

OutputValue Flux::contract(std::span<const double> values, const Coord3D& normal) const {
  OutputValue result(kind_.divergence);
  for (int i = 0; i < divergence_dim(); ++i) {
    // The three positions form row i of the tensor. For a vector flux they are 0, 1, 2, so values
    // (1, 2, 3) and normal (0, 0, 1) give 3.
    const auto [x, y, z] = contraction_map(i);
    result.values()[i] = dot(Coord3D(values[x], values[y], values[z]), normal);
  }
  return result;
}

FluxNormal Flux::BCCallback(const Coord3D& position, double time, const Coord3D& normal,
                            PyObject* callable, PyObject* argument) const {
  // Declared before the result so that it is destroyed after it: the reference is dropped while
  // the lock is still held.
  const PyLock lock;
  const PyRef result = relayed(
      PyObject_CallFunction(callable, const_cast<char*>("(Oddddddd)"), argument, position[0],
                            position[1], position[2], time, normal[0], normal[1], normal[2]));
  // Must precede the size and item macros, which do not check the type themselves.
  if (!PyTuple_Check(result.get())) {
    throw ErrSetupError(concat(classname(), "::BCCallback: Expected a tuple."));
  }
  if (PyTuple_GET_SIZE(result.get()) != divergence_dim()) {
    throw ErrSetupError(concat(classname(), "::BCCallback: Wrong size of tuple."));
  }

  Coord3D values;
  for (int i = 0; i < divergence_dim(); ++i) {
    values[i] = PyFloat_AsDouble(PyTuple_GET_ITEM(result.get(), i));
    // PyFloat_AsDouble returns -1 on failure, but -1 is also a valid answer, so only this value
    // calls for a look at Python's error state.
    if (values[i] == -1) pythonErrorRelay();
  }
  return divergence_dim() == 1 ? FluxNormal(values[0]) : FluxNormal(values);
}

IndexP Flux::divergence_getIndex(std::string_view name) const {
  return indexNamed(kind_.divergence, name);
}

IndexP Flux::getOutOfPlaneIndex(std::string_view name) const {
  return indexNamed(components(), name, FieldIndex::Numbering::outOfPlane);
}

IteratorP Flux::out_of_plane_iterator() const {
  return IteratorP(FieldIterator(components(), OUT_OF_PLANE, FieldIndex::Numbering::outOfPlane));
}

std::ostream& operator<<(std::ostream& os, const Flux& flux) {
  return os << "Flux(" << flux.name() << ')';
}

SmallSystem Flux::initializeSystem(const Element& element) const {
  return SmallSystem(ndof(), element.ndof());
}

}  // namespace zem
