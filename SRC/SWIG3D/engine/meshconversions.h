// What the modules over meshes share: lists of points and of output values.
#pragma once

#include "SWIG3D/frame/module.h"
#include "engine/elements/mastercoord.h"
#include "engine/tensors/outputval.h"

namespace zem {

/// For a span of MasterCoord, each a shadow object: a bare pointer string will not do.
using MasterCoordVec = ListArgument<"Error in MasterCoordVec* typemap.  Python list required.", ShadowObject>;

/// The Python face of a copy of the handle's value, which Python owns.
struct ValueClone {
  static PyRef convert(const OutputValue& handle) { return Face::convert(handle.valueClone()); }
};

using OutputValueList = ListOf<ValueClone>;

}  // namespace zem
