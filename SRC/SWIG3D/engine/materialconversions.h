// How materials come back to Python: as the objects that the material manager has for their names.
#pragma once

#include "SWIG3D/frame/module.h"
#include "engine/material/material.h"

namespace zem {

/// The manager's object, or its KeyError.
struct ManagedMaterial {
  static PyRef convert(const Material* material) {
    static PythonName getMaterial("radare.engine.materialmanager", "getMaterial");
    return callWith(getMaterial.get(), convertResult(material->name()));
  }
};

/// The manager's object if it has one, or else the pointer string; None for null. A new material
/// whose name is taken is freed.
struct NamedMaterial : PointerString {
  template <class Pointer>
  static PyRef convert(Pointer&& material) {
    if (!material) return none();
    try {
      return ManagedMaterial::convert(std::to_address(material));
    } catch (const PythonError&) {
      if (!PyErr_ExceptionMatches(PyExc_KeyError)) throw;
      PyErr_Clear();
      return PointerString::convert(std::forward<Pointer>(material));
    }
  }
};

template <>
struct ToPython<const Material*> : NamedMaterial {};

}  // namespace zem
