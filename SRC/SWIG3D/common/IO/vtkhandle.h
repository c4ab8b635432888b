// How VTK objects cross into Python: as handles, each of which holds one reference.
//
// The handle of the class vtkCell is the Python class vtkCellPtr. A bound function returns a
// vtkSmartPointer<T>, which becomes a new handle that Python owns, and takes a vtkSmartPointer<T>
// or a T&, which refuse None and an empty handle. A handle that its delete function has freed
// stands for nothing. Include T's own header too.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <type_traits>

#include <vtkCellType.h>
#include <vtkObjectBase.h>
#include <vtkSmartPointer.h>

#include "SWIG3D/frame/module.h"
#include "common/IO/gridsourcebase.h"
#include "common/runtime/hold.h"

namespace zem {

/// What the pointer string of every kind of handle points to, so one kind may stand for another.
struct VtkHandle {
  /// Throws if the handle is empty. The handle's type string vouches for T.
  template <class T>
  T& as() const {
    if (!object) throw ErrProgrammingError(concat("Empty VTK handle: ", name<T>()));
    return static_cast<T&>(*object);
  }

  /// The Python class of T's handles.
  template <class T>
  static const std::string& name() {
    static const std::string text = concat(pythonName<T>, "Ptr");
    return text;
  }

  /// For a grid source, the hold of its settings (GridSource::ownHold), which a call that takes a
  /// handle that is not const holds whole; else null.
  HoldRef ownHold() const { return hold; }

  vtkSmartPointer<vtkObjectBase> object;
  HoldRef hold;
};

/// Declares T's handles with their delete function; they may stand for those of the ancestors.
/// Their methods take a VtkHandle first.
template <class T, class... Ancestors>
requires(std::is_base_of_v<Ancestors, T>&&...) Class<VtkHandle> handleType(Module& m) {
  Class<VtkHandle> type = m.type<VtkHandle>(VtkHandle::name<T>());
  (type.derivesNamed<VtkHandle>(VtkHandle::name<Ancestors>()), ...);
  return type.destructor();
}

/// The handle itself, which may be empty.
template <class T>
struct HandleOf {
  static const VtkHandle& convert(const Argument& argument) {
    return *static_cast<VtkHandle*>(argument.pointer(typeStringOf(VtkHandle::name<T>())));
  }
  static std::string kind() { return std::string(VtkHandle::name<T>()); }
};

template <class T>
struct FromPython<vtkSmartPointer<T>> {
  static vtkSmartPointer<T> convert(const Argument& argument) {
    return &HandleOf<T>::convert(argument).template as<T>();
  }
  static std::string kind() { return HandleOf<T>::kind(); }
};

template <class T>
requires std::is_convertible_v<T*, vtkObjectBase*>
struct FromPython<T> {
  /// Keeps the object for the call, even if another thread deletes the handle.
  struct Reference {
    operator T&() const { return *object; }
    vtkSmartPointer<T> object;
  };
  static Reference convert(const Argument& argument) {
    return {FromPython<vtkSmartPointer<T>>::convert(argument)};
  }
  static std::string kind() { return HandleOf<T>::kind(); }
};

/// A null pointer gives an empty handle.
template <class T>
struct ToPython<vtkSmartPointer<T>> {
  static PyRef convert(const vtkSmartPointer<T>& object) {
    auto handle = std::make_unique<VtkHandle>(object);
    if (const GridSource* source = GridSource::SafeDownCast(object)) handle->hold = source->ownHold();
    PyRef text =
        pointerStringOf(handle.get(), typeStringOf(VtkHandle::name<T>()), Lending::owned);
    std::ignore = handle.release();
    return text;
  }

  template <class>
  static ResultClass resultClass() {
    return {VtkHandle::name<T>(), true};
  }
};

/// A cell type crosses as a pointer string too, not as an int. Nobody frees it.
template <>
struct FromPython<VTKCellType> : NativeObject {};

template <>
struct ToPython<VTKCellType> {
  static PyRef convert(VTKCellType type) {
    static std::set<VTKCellType> lent;  // guarded by the interpreter lock
    return PointerString::convert(*lent.insert(type).first);
  }
};

}  // namespace zem
