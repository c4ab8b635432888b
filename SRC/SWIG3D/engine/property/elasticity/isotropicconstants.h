// Isotropic moduli as the application layer gives them.
#pragma once

#include <Python.h>

#include "SWIG3D/frame/module.h"
#include "common/python/errorbridge.h"
#include "common/python/pyvalues.h"
#include "engine/tensors/cijkl.h"

namespace zem {

/// From an object whose method to_base() returns one with the numbers c11 and c12. Python's error
/// is relayed if it has no such method, attributes or numbers.
struct IsotropicConstants {
  static Cijkl convert(const Argument& argument) {
    const PyRef toBase = attribute(PyRef::borrow(argument.object), "to_base");
    const PyRef base = relayed(PyObject_CallObject(toBase.get(), nullptr));
    const double c11 = floatOf(attribute(base, "c11"));
    return Cijkl::isotropic(c11, floatOf(attribute(base, "c12")));
  }
};

}  // namespace zem
