// What the modules over materials share. A material comes back to Python as the object that the
// material manager has for its name.
#pragma once

#include "SWIG3D/frame/module.h"
#include "engine/material/material.h"
#include "engine/tensors/symmmatrix.h"

namespace zem {

template <>
inline constexpr std::string_view pythonName<SubProblemBase> = "CSubProblem";

/// From a SymmMatrix3.
template <>
struct FromPython<SymTensor> {
  static SymTensor convert(const Argument& argument) {
    return NativeObject::convert<const SymmMatrix3&>(argument).tensor();
  }
};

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
