// What the modules over meshes share: lists of points and of output values.
#pragma once

#include "SWIG3D/frame/module.h"
#include "engine/elements/mastercoord.h"
#include "engine/tensors/outputval.h"

namespace zem {

/// An object that must have the attribute "this": a bare pointer string will not do.
struct ShadowArgument {
  template <class Parameter>
  static decltype(auto) convert(const Argument& argument) {
    return NativeObject::convert<Parameter>(argument.part(attributeOf(argument.object, "this").get()));
  }
};

/// For a span of MasterCoord.
using MasterCoordVec = ListArgument<"Error in MasterCoordVec* typemap.  Python list required.", ShadowArgument>;

/// The Python face of a copy of the handle's value, which Python owns.
struct ValueClone {
  static PyRef convert(const OutputValue& handle) { return Face::convert(handle.valueClone()); }
};

using OutputValueList = ListOf<ValueClone>;

}  // namespace zem
